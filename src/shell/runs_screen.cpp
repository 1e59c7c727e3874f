/*
 * Draws the best runs over the game's picture, passes live keys to a RunsBoard and acts on its
 * answer: leave, start today's rain or watch a run. show() holds the loop: it loads and merges the
 * lists once, then draws, presents, handles events and waits until there is an outcome. watch()
 * runs a second Game inside that loop, on a replayed clock and input but in the same window, and
 * reports through message_ and its return value. Media errors from the background, and media or
 * recording errors from a replay, are caught here and become warnings.
 */
#include "runs_screen.h"

#include "pack_file.h"
#include "platform/daily.h"
#include "platform/errors.h"
#include "platform/recorded_platform.h"
#include "platform/recording/error.h"
#include "platform/recording/pack_hash.h"
#include "platform/recording/part_file.h"
#include "platform/recording/reader.h"
#include "png_file.h"
#include "runs_layout.h"

#include <SDL_mixer.h>
#include <SDL_ttf.h>

#include <optional>

namespace dw {

namespace {

constexpr SDL_Color kText{244, 240, 226, 255};
constexpr SDL_Color kDim{176, 190, 214, 255};
constexpr SDL_Color kLamp{255, 208, 112, 255};
constexpr SDL_Color kPanel{34, 40, 72, 255};
constexpr SDL_Color kChosen{62, 74, 120, 255};

// The columns of a row, from the board's left edge: the new mark, then the
// rank, points and time set flush right, and the date.
constexpr int kNewX = 6;
constexpr int kRankRight = 58;
constexpr int kPointsRight = 126;
constexpr int kTimeRight = 184;
constexpr int kDateX = 194;

// The picture a watched run draws on is the game's own; its caption stays.
class SharedPicture : public Window {
public:
    // Owns neither the picture nor the window; both must outlive the watched game that draws
    // through this.
    SharedPicture(SDL_Surface* picture, Window& window) : picture_(picture), window_(window) {}
    SDL_Surface* open(const std::string& /*caption*/) override { return picture_; }
    void setIcon(SDL_Surface* /*icon*/) override {}
    void present() override { window_.present(); }

private:
    SDL_Surface* picture_;
    Window& window_;
};

// The live keys while a run is watched: X ends the watching as Escape does,
// and a closed window is remembered, so the game ends after it.
class WatchKeys : public Input {
public:
    explicit WatchKeys(Input& live) : live_(live) {}
    std::vector<Event> events() override {
        std::vector<Event> out = live_.events();
        for (Event& e : out) {
            // Once set it stays set, since the watched game may take several batches of events
            // before it stops.
            closed = closed || e.kind == Event::Kind::Quit;
            if (e.kind == Event::Kind::KeyDown && e.key == Key::X) {
                e.key = Key::Escape;
            }
        }
        return out;
    }
    KeyState keyboard() override { return live_.keyboard(); }
    // Read by watch() after the replay stops, to tell a closed window from a key press.
    bool closed = false;

private:
    Input& live_;
};

Uint32 mapped(const SDL_Surface* s, SDL_Color c) {
    return SDL_MapRGB(s->format, c.r, c.g, c.b);
}

// Draws `text` in the status font with its top at y: from x, or ending at
// x when `right`. Returns its width.
int put(SDL_Surface* s, TTF_Font* font, const std::string& text, int x, int y, SDL_Color colour,
        bool right = false) {
    if (text.empty()) {
        return 0;
    }
    const SurfacePtr line(TTF_RenderUTF8_Blended(font, text.c_str(), colour));
    if (!line) {
        return 0;
    }
    // Flush right, a text 30 wide with x at 126 starts at 96.
    SDL_Rect at{right ? x - line->w : x, y, line->w, line->h};
    SDL_BlitSurface(line.get(), nullptr, s, &at);
    return line->w;
}

// The four bars are 2 pixels thick and lie inside `r`, so the caller enlarges the rectangle to
// keep the frame clear of what it surrounds.
void frame(SDL_Surface* s, SDL_Rect r, SDL_Color c) {
    const Uint32 colour = mapped(s, c);
    for (const SDL_Rect edge : {SDL_Rect{r.x, r.y, r.w, 2}, SDL_Rect{r.x, r.y + r.h - 2, r.w, 2},
                                SDL_Rect{r.x, r.y, 2, r.h}, SDL_Rect{r.x + r.w - 2, r.y, 2, r.h}}) {
        SDL_FillRect(s, &edge, colour);
    }
}

}  // namespace

RunsScreen::RunsScreen(Game& g, RunsStore store, RunsScreenSeam seam)
    : g_(g), store_(std::move(store)), seam_(std::move(seam)) {}

bool RunsScreen::mayOpen(const Game& g) {
    if (g.gameState != Scene::splash || g.splash.opacity() < 254) {
        return false;
    }
    // The scene left behind fades out over the title until it is clear.
    if (g.isFadingOut == Scene::none || g.isFadingOut == Scene::splash) {
        return true;
    }
    const Image* left = nullptr;
    // Scenes not named here leave `left` null and so do not hold the screen back.
    switch (g.isFadingOut) {
    case Scene::help: left = &g.helpbg; break;
    case Scene::paused: left = &g.pausebg; break;
    case Scene::gameOver: left = &g.dedsplash; break;
    case Scene::game: left = &g.bg1; break;
    default: break;
    }
    return !left || left->opacity() <= 1;
}

void RunsScreen::loadBackground() {
    if (backgroundTried_) {
        return;
    }
    // Set before the attempt, so a missing or bad picture is warned of once and not read again at
    // the next show().
    backgroundTried_ = true;
    const std::string path = packFilePath(g_.resDir, "runsbg.png");
    try {
        const SurfacePtr read = loadPngFile(path);
        SurfacePtr converted(SDL_ConvertSurface(read.get(), g_.screen->format(), 0));
        if (!converted || converted->w != kPictureWidth || converted->h != kPictureHeight) {
            // Caught just below: a picture of the wrong size leaves background_ empty, and draw()
            // then falls back to the plain panel.
            throw MediaError(converted ? "not 640 x 480" : SDL_GetError());
        }
        background_ = Image(std::move(converted), "runsbg.png");
    } catch (const MediaError& e) {
        seam_.warn(oneLine(path + ": " + e.what() + "; the best runs are shown on a plain background"));
    }
}

RunsOutcome RunsScreen::show(const std::vector<Run>& pending, const std::vector<Run>& kept) {
    loadBackground();
    RunsStore::Loaded loaded = store_.load();
    if (!loaded.warning.empty() && !listWarned_) {
        seam_.warn(loaded.warning);
        listWarned_ = true;
    }
    // Serves to mark rows as new; the rows themselves come from the merged list below.
    std::vector<Run> session = kept;
    session.insert(session.end(), pending.begin(), pending.end());
    // Read once, so the day's list and the date drawn above it stay the same if midnight passes
    // while the screen is open.
    const Date today = todayUtc();
    RunsBoard board(mergeRuns(loaded.runs, pending, today), session, formatDate(today));
    message_.clear();
    // Whole-number division gives 33 ms a frame, about 30 frames a second.
    FramePacer pacer(1000 / 30);
    pacer.start(seam_.pace);
    for (;;) {
        draw(board, formatDate(today));
        g_.window.present();
        ++frames_;
        for (const Event& e : seam_.live.events()) {
            const RunsAction action = board.key(e);
            // Cleared before watch() runs further down, so a message set by this same key press
            // survives to be drawn.
            if (e.kind == Event::Kind::KeyDown && e.key != Key::Other) {
                message_.clear();
            }
            if (action == RunsAction::back) {
                return RunsOutcome::back;
            }
            if (action == RunsAction::daily) {
                seam_.endGame();
                return RunsOutcome::daily;
            }
            // chosen() cannot be null here: key() answers watch only when the choice is not on the
            // starting line, which leaves a row. The run is watched inside this condition, and a
            // true result falls through to the restart of the pacer.
            if (action == RunsAction::quit || (action == RunsAction::watch && !watch(*board.chosen()))) {
                seam_.endGame();
                return RunsOutcome::quit;
            }
            if (action == RunsAction::watch) {
                // The wait counts from the end of the watching.
                pacer.start(seam_.pace);
            }
        }
        pacer.wait(seam_.pace);
    }
}

bool RunsScreen::watch(const RunsRow& row) {
    // A run of this loop has no recording file yet, as runsOf() leaves the name empty.
    if (row.run.file.empty()) {
        message_ = "Kept when this game ends: watch it then.";
        return true;
    }
    const std::string path = store_.dir() + row.run.file;
    WatchKeys keys(seam_.live);
    try {
        ReplayCursor cursor(std::make_unique<FileSource>(path), path);
        // The recording holds the hash of the files it was played with; with others the same keys
        // could lead to a different game, so the replay is refused before it starts.
        if (cursor.assetHash() != assetPackHash(g_.resDir)) {
            message_ = "Played with other game files: it cannot be watched.";
            return true;
        }
        ReplayClock replayClock(cursor, &seam_.pace, &keys);
        ReplayInput input(cursor, &keys);
        std::optional<DailyClock> daily;
        Clock* clock = &replayClock;
        // A run of a day's rain needs its date as well as its ticks, so DailyClock is laid over
        // the replayed clock. It lives in the optional outside this block because `clock` points
        // into it.
        if (cursor.rain()) {
            clock = &daily.emplace(*cursor.rain(), replayClock);
        }
        // Made before the watched game and so destroyed after it. With a WatchMixer, the title's
        // music resumes on each way out of this block, exceptions included.
        const std::unique_ptr<Mixer> mixer = seam_.watchMixer();
        SharedPicture picture(g_.screen->surface(), g_.window);
        Platform platform{*clock, input, *mixer, picture};
        Game watched(platform);
        watched.resDir = g_.resDir;
        watched.systemFonts = g_.systemFonts;
        startup(watched);
        while (watched.gameOn) {
            pass(watched);
            ++watched_;
        }
        cursor.finish();
    } catch (const ReplayStopped&) {
        // After a stop by key the screen goes on; after a closed window, false makes show() end
        // the game.
        return !keys.closed;
    } catch (const RecordingError& e) {
        message_ = "It cannot be watched: see the terminal.";
        seam_.warn(oneLine(e.what()));
    } catch (const MediaError& e) {
        message_ = "It cannot be watched: see the terminal.";
        seam_.warn(oneLine(path + ": " + e.what()));
    }
    return true;
}

void RunsScreen::draw(const RunsBoard& board, const std::string& today) {
    SDL_Surface* s = g_.screen->surface();
    TTF_Font* font = g_.myfont.get();
    if (background_) {
        SDL_BlitSurface(background_.surface(), nullptr, s, nullptr);
    } else {
        // The plain panel needs its headings and sign written out; over the background picture
        // they are not drawn.
        SDL_FillRect(s, nullptr, mapped(s, kPanel));
        put(s, font, "Best runs", 20, 16, kLamp);
        put(s, font, "Free play", kRunsFreeX + 12, kRunsBoardTop + 10, kLamp);
        put(s, font, "Today's rain", kRunsDailyX + 12, kRunsBoardTop + 10, kLamp);
        put(s, font, "Play today's rain", kRunsSignX + 40, kRunsSignY + 9, kLamp);
    }
    put(s, font, today, kRunsDailyX + kRunsBoardWidth - 12, kRunsBoardTop + 10, kDim, true);
    // Counts on across both lists, free rows first, to match the order of RunsBoard's choice. With
    // 3 free rows, choice 4 is the second row of the day.
    std::size_t entry = 0;
    for (const auto& [x, rows] :
         {std::pair{kRunsFreeX, &board.freeRows()}, {kRunsDailyX, &board.dailyRows()}}) {
        const int head = kRunsBoardTop + 40;
        put(s, font, "#", x + kRankRight, head, kDim, true);
        put(s, font, "points", x + kPointsRight, head, kDim, true);
        put(s, font, "time", x + kTimeRight, head, kDim, true);
        put(s, font, "date", x + kDateX, head, kDim);
        if (rows->empty()) {
            put(s, font, "no runs yet", x + kDateX - 90, kRunsRowTop, kDim);
        }
        int y = kRunsRowTop;
        for (const RunsRow& row : *rows) {
            if (entry++ == board.choice()) {
                // The bar starts 3 pixels above the text and is 24 high against a pitch of 26, so
                // bars of neighbouring rows would not touch.
                const SDL_Rect bar{x + 4, y - 3, kRunsBoardWidth - 8, kRunsRowPitch - 2};
                SDL_FillRect(s, &bar, mapped(s, kChosen));
            }
            const RowText t = rowText(row);
            const SDL_Color c = row.fresh ? kLamp : kText;
            if (row.fresh) {
                put(s, font, "new", x + kNewX, y, kLamp);
            }
            put(s, font, t.rank, x + kRankRight, y, c, true);
            put(s, font, t.points, x + kPointsRight, y, c, true);
            put(s, font, t.time, x + kTimeRight, y, c, true);
            put(s, font, t.date, x + kDateX, y, c);
            y += kRunsRowPitch;
        }
    }
    if (board.startChosen()) {
        // Grown by 4 on each side, the frame is 268 × 44 around a sign of 260 × 36.
        frame(s, {kRunsSignX - 4, kRunsSignY - 4, kRunsSignWidth + 8, kRunsSignHeight + 8}, kLamp);
    }
    if (!message_.empty()) {
        const SDL_Rect band{0, kPictureHeight - 32, kPictureWidth, 32};
        SDL_FillRect(s, &band, mapped(s, kPanel));
        int w = 0;
        TTF_SizeUTF8(font, message_.c_str(), &w, nullptr);
        // Centred by its measured width: a message 200 wide starts at 220 on the 640 wide picture.
        put(s, font, message_, (kPictureWidth - w) / 2, kPictureHeight - 26, kLamp);
    }
}

void queueQuit() {
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    // SDL copies the event into its queue, so a local one will do.
    SDL_PushEvent(&quit);
}

std::vector<Run> runsOf(const std::vector<FinishedRun>& finished, const std::string& kind,
                        const std::string& version) {
    std::vector<Run> runs;
    runs.reserve(finished.size());
    for (const FinishedRun& f : finished) {
        // Passes become whole seconds at 30 a second, rounded down: 3765 passes give 125. The
        // last, empty field is the recording's file name.
        runs.push_back({kind, f.points, f.passes / 30, f.health, f.umbrellas, isoUtc(f.at), version, {}});
    }
    return runs;
}

WatchMixer::WatchMixer() {
    // SDL_mixer has one music channel for the whole process, so this reaches the title's music
    // without a handle to it.
    Mix_PauseMusic();
}

WatchMixer::~WatchMixer() {
    // Takes the music up where it was paused, not from the start.
    Mix_ResumeMusic();
}

}  // namespace dw
