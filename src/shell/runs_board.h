// The best-runs screen's list and its keys, apart from any drawing: the ten
// best of free play and of today's rain, which of them is chosen, and what a
// key asks for.
#pragma once

#include "platform/platform.h"
#include "platform/runs.h"

#include <cstddef>
#include <string>
#include <vector>

namespace dw {

struct RunsRow {
    Run run;
    // Within its kind, from 1.
    int rank = 0;
    // Made the list in this session.
    bool fresh = false;
};

enum class RunsAction { none, back, watch, daily, quit };

class RunsBoard {
public:
    // `runs` as listed (every kind), `session` the runs this session made,
    // `today` the kind of today's rain (YYYY-MM-DD).
    RunsBoard(const std::vector<Run>& runs, const std::vector<Run>& session, const std::string& today);

    const std::vector<RunsRow>& freeRows() const { return free_; }
    const std::vector<RunsRow>& dailyRows() const { return daily_; }
    // Up and Down step through the free rows, the day's rows, then the line
    // that starts today's rain; the first chosen is the newest fresh run, or
    // the first entry.
    std::size_t entries() const { return free_.size() + daily_.size() + 1; }
    std::size_t choice() const { return choice_; }
    bool startChosen() const { return choice_ + 1 == entries(); }
    // The chosen run, or null on the line that starts today's rain.
    const RunsRow* chosen() const;

    RunsAction key(const Event& e);

private:
    std::vector<RunsRow> free_;
    std::vector<RunsRow> daily_;
    std::size_t choice_ = 0;
};

// A row's words, as drawn in its columns.
struct RowText {
    std::string rank;
    std::string points;
    // Survived, m:ss.
    std::string time;
    // When it was played, YYYY-MM-DD (UTC).
    std::string date;
};
RowText rowText(const RunsRow& row);

}  // namespace dw
