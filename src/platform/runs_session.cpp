#include "runs_session.h"

#include "daily.h"
#include "recording/part_file.h"
#include "recording/writer.h"
#include "utf8_path.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <sstream>

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

namespace dw {

namespace fs = std::filesystem;

std::string runFileName() {
#ifdef _WIN32
    const int pid = _getpid();
#else
    const int pid = static_cast<int>(::getpid());
#endif
    std::string when = isoUtc(static_cast<long long>(std::time(nullptr)));
    std::erase_if(when, [](char c) { return c == '-' || c == ':'; });
    return "run-" + when + "-" + std::to_string(pid) + ".dwr";
}

void removeEmptyFolder(const std::string& dir) {
    std::error_code ec;
    if (!dir.empty() && fs::is_empty(pathFromUtf8(dir), ec) && !ec) {
        fs::remove(pathFromUtf8(dir), ec);
    }
}

std::string keepSessionRuns(const RunsStore& store, std::vector<Run> finished, bool whole,
                            const std::string& recordPath, const std::string& sessionFile) {
    std::error_code ec;
    std::string name;
    std::string said;
    if (!finished.empty() && whole && !store.dir().empty()) {
        if (sessionFile.empty()) {
            // The player's own recording stays theirs; the runs keep a copy.
            name = runFileName();
            fs::copy_file(pathFromUtf8(recordPath), pathFromUtf8(store.dir() + name), ec);
            if (ec) {
                said = "runs: not kept, cannot copy " + oneLine(recordPath) + " into " +
                       oneLine(store.dir()) + " (" + ec.message() + ")";
                name.clear();
            }
        } else {
            name = utf8Of(pathFromUtf8(sessionFile).filename());
        }
    }
    if (!name.empty()) {
        for (Run& r : finished) {
            r.file = name;
        }
        // Removes the recording again when none of its runs made a list.
        said = store.keep(finished, todayUtc());
        if (!said.empty()) {
            fs::remove(pathFromUtf8(store.dir() + name), ec);
        }
    } else if (!sessionFile.empty()) {
        fs::remove(pathFromUtf8(sessionFile), ec);
        fs::remove(pathFromUtf8(RecordingWriter::partPath(sessionFile)), ec);
    }
    removeEmptyFolder(store.dir());
    return said;
}

std::string runCaption(const std::string& caption, int points, int best) {
    return caption + " \u2014 " + std::to_string(points) + " points \u00b7 best " + std::to_string(best);
}

std::string runsTable(const RunsStore& store, const std::vector<Run>& runs) {
    std::ostringstream out;
    int rank = 0;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const Run& r = runs[i];
        rank = i > 0 && runs[i - 1].mode == r.mode ? rank + 1 : 1;
        out << rank << '\t' << r.mode << '\t' << r.points << '\t' << r.seconds << '\t' << r.when << '\t'
            << store.dir() << r.file << '\n';
    }
    return out.str();
}

}  // namespace dw
