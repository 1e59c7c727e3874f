/*
 * Sorts the listed runs into free rows and today's rows, marks those made in this session, and
 * turns key events into moves of one choice or an action for the caller. The choice is a single
 * index over both lists with one last entry for starting today's rain, so the constructor,
 * chosen() and key() must agree on that order.
 */
#include "runs_board.h"

#include <cstdio>

namespace dw {

namespace {

bool sameRun(const Run& a, const Run& b) {
    return a.mode == b.mode && a.points == b.points && a.when == b.when;
}

}  // namespace

RunsBoard::RunsBoard(const std::vector<Run>& runs, const std::vector<Run>& session,
                     const std::string& today) {
    // The newest fresh run is chosen first: the one just played, as a rule.
    std::string newest;
    for (const Run& r : runs) {
        const bool isFree = r.mode == "free";
        std::vector<RunsRow>& rows = isFree ? free_ : daily_;
        // Rows are taken in the order given and ranked by position, so `runs` must come best
        // first.
        if ((!isFree && r.mode != today) || rows.size() >= kRunsKept) {
            continue;
        }
        RunsRow row{r, static_cast<int>(rows.size()) + 1, false};
        for (const Run& s : session) {
            row.fresh = row.fresh || sameRun(r, s);
        }
        rows.push_back(row);
        // Times are compared as text; the empty start lets the first fresh run in, and a tie goes
        // to the later row.
        if (row.fresh && r.when >= newest) {
            newest = r.when;
            choice_ = isFree ? free_.size() - 1 : kRunsKept + daily_.size() - 1;
        }
    }
    // A day's row was counted past the free rows' room; the free rows may be fewer.
    if (choice_ >= kRunsKept) {
        // With room for 10, 3 free rows and the second day row chosen, 11 becomes 3 + 11 - 10 = 4.
        choice_ = free_.size() + choice_ - kRunsKept;
    }
}

const RunsRow* RunsBoard::chosen() const {
    if (choice_ < free_.size()) {
        return &free_[choice_];
    }
    if (choice_ < free_.size() + daily_.size()) {
        return &daily_[choice_ - free_.size()];
    }
    return nullptr;
}

RunsAction RunsBoard::key(const Event& e) {
    if (e.kind == Event::Kind::Quit) {
        return RunsAction::quit;
    }
    if (e.kind != Event::Kind::KeyDown) {
        return RunsAction::none;
    }
    switch (e.key) {
    // Adding entries() - 1 steps back without going below zero in an unsigned type; entries() is
    // at least 1.
    case Key::Up: choice_ = (choice_ + entries() - 1) % entries(); break;
    case Key::Down: choice_ = (choice_ + 1) % entries(); break;
    case Key::Z: return startChosen() ? RunsAction::daily : RunsAction::watch;
    case Key::X:
    case Key::Escape: return RunsAction::back;
    default: break;
    }
    return RunsAction::none;
}

RowText rowText(const RunsRow& row) {
    char time[16];
    // 125 seconds gives 2:05.
    std::snprintf(time, sizeof time, "%d:%02d", row.run.seconds / 60, row.run.seconds % 60);
    return {std::to_string(row.rank), std::to_string(row.run.points), time, row.run.when.substr(0, 10)};
}

}  // namespace dw
