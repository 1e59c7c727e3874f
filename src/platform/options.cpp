/*
 * Turns the argument list into an Options value or a one-line error. One pass handles each
 * argument in turn, with options that take a value moving the shared index past it. Combinations
 * that exclude or need each other are checked after the loop, so the order of options doesn't
 * matter to them. On failure the options read so far come back with the error, so callers must
 * look at the error first.
 */
#include "options.h"

#include <charconv>
#include <set>

namespace dw {

namespace {

// The whole text must be one number that fits an int: "2x" stops before the end, " 2" and "+2"
// don't parse, and an overflow sets ec, so all give nothing.
std::optional<int> wholeNumber(const std::string& s) {
    int v = 0;
    const char* end = s.data() + s.size();
    const auto [ptr, ec] = std::from_chars(s.data(), end, v);
    if (s.empty() || ec != std::errc{} || ptr != end) {
        return std::nullopt;
    }
    return v;
}

}  // namespace

ParsedOptions parseOptions(const std::vector<std::string>& args) {
    ParsedOptions out;
    Options& o = out.options;
    // Returns a copy of `out`, so a caller can set the error and leave in one statement.
    auto fail = [&out](std::string why) {
        out.error = std::move(why);
        return out;
    };
    std::set<std::string> seen;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // Bound before a value is taken, so it still names the option in messages and in `seen`
        // after i has moved on.
        const std::string& a = args[i];
        // Moves i onto the value, so the loop doesn't read it again as an option.
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= args.size()) {
                return std::nullopt;
            }
            return args[++i];
        };
        // An option whose value was left out must not take the next option for it.
        auto name = [&](const std::string& kind) -> std::optional<std::string> {
            // Unlike `value`, this writes out.error itself, so callers just return `out` on
            // nothing. "--record --replay" gives "--record needs a file name, not the option
            // --replay (a file of that name is ./--replay)". A single dash is let through as a
            // name.
            auto v = value();
            const bool option = v && v->starts_with("--");
            if (v && !v->empty() && !option) {
                return v;
            }
            out.error = a + " needs a ";
            out.error += kind;
            out.error += " name";
            if (option) {
                out.error += ", not the option ";
                out.error += *v;
                out.error += " (a ";
                out.error += kind;
                out.error += " of that name is ./";
                out.error += *v;
                out.error += ")";
            }
            return std::nullopt;
        };
        if (a == "--fullscreen") {
            o.fullscreen = true;
        } else if (a == "--window") {
            o.fullscreen = false;
        } else if (a == "--scale") {
            const auto v = value();
            const auto n = v ? wholeNumber(*v) : std::nullopt;
            // Tested before the number, because "fill" also leaves `n` empty and would otherwise
            // be refused. It leaves o.scale unset.
            if (v && *v == "fill") {
                o.fill = true;
            } else if (!n || *n < 1 || *n > kMaxScale) {
                return fail("--scale needs a whole number from 1 to " + std::to_string(kMaxScale) +
                            ", or fill");
            } else {
                o.scale = *n;
            }
        } else if (a == "--record" || a == "--replay") {
            const auto v = name("file");
            if (!v) {
                return out;
            }
            (a == "--record" ? o.record : o.replay) = *v;
        } else if (a == "--data") {
            const auto v = name("folder");
            if (!v) {
                return out;
            }
            o.data = *v;
        } else if (a == "--daily") {
            o.daily = true;
            // The date may be left out; an option after it is no date.
            if (i + 1 < args.size() && !args[i + 1].starts_with("-")) {
                // Taken only when it doesn't begin with a dash, so in "--daily -h" the -h stays
                // for the next turn of the loop. With no date, dailyDate stays empty while daily
                // is set.
                const std::string& text = args[++i];
                o.dailyDate = parseDate(text);
                if (!o.dailyDate) {
                    return fail("--daily needs a date as YYYY-MM-DD, from 1970-01-01 to 9999-12-31, not " +
                                text);
                }
            }
        } else if (a == "--runs") {
            o.runs = true;
        } else if (a == "--headless") {
            o.headless = true;
        } else if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--version") {
            o.version = true;
        } else {
            return fail("unknown option " + a);
        }
        // A second --record would silently win over the first.
        if (!seen.insert(a == "-h" ? "--help" : a).second) {
            return fail(a + " is given twice");
        }
    }
    // Asked of `seen`, since o.fullscreen keeps only the later of the two.
    if (seen.contains("--fullscreen") && seen.contains("--window")) {
        return fail("--fullscreen and --window cannot be used together");
    }
    if (o.record && o.replay) {
        return fail("--record and --replay cannot be used together");
    }
    if (o.daily && o.replay) {
        return fail("--daily and --replay cannot be used together (a recording says which rain it is)");
    }
    // Runs last, so "--headless --record FILE" ends here as well, for want of a replay.
    if (o.headless && !o.replay) {
        return fail("--headless needs --replay FILE");
    }
    return out;
}

// The scale range is written out in the text, so a change to kMaxScale must be made here too.
std::string usage() {
    return "Usage: drizzlewick [OPTION]...\n"
           "Walk through the rain, open an umbrella to burst the drops, and stay dry.\n"
           "\n"
           "  --fullscreen      start in fullscreen\n"
           "  --window          start in a window\n"
           "  --scale N         scale the 640x480 picture by N (1 to 16) in a window\n"
           "  --scale fill      fill the window or the screen, keeping 4:3, sharp\n"
           "  --record FILE     write the game to FILE as it is played\n"
           "  --replay FILE     play FILE back in the window (Escape stops it)\n"
           "  --daily [DATE]    play today's rain (or DATE's, as YYYY-MM-DD): the same\n"
           "                    rain for everyone that day\n"
           "  --headless        with --replay: run without a window, as fast as possible,\n"
           "                    and print a summary\n"
           "  --runs            print the kept best runs, one a line, and exit\n"
           "  --data DIR        read the game's files from DIR instead of looking for them\n"
           "  -h, --help        show this text and exit\n"
           "  --version         show the version and exit\n";
}

}  // namespace dw
