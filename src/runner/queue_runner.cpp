/*
 * Runs each planned map through its own DirectRunner, turns the results into one MapOutcome per
 * plan, and ends with a single report and perhaps the game. Every plan is checked before the first
 * starts, so a refusal leaves nothing half done. The outcomes stay in step with the plans, which
 * is how the built map's plan is found again for the game. Cancel and close are read through the
 * observer, whose cancel flag is shared by all maps of the queue.
 */
#include "runner/queue_runner.h"

#include <algorithm>

#include "runner/build.h"
#include "runner/direct_runner.h"

namespace zarnith {

// The first outcome that counts as failed decides the map's end; later ones are not looked at.
// With no such outcome, an empty list included, the map is Built.
MapOutcome QueuedMapOutcome(const std::string& mapName, const std::vector<StageOutcome>& outcomes,
                            const std::string& logPath) {
    MapOutcome map{mapName, MapOutcome::End::Built, {}, {}, logPath};
    const auto failed = std::find_if(outcomes.begin(), outcomes.end(),
                                     [](const StageOutcome& o) { return Failed(o); });
    if (failed == outcomes.end()) return map;
    map.stage = failed->stage->name;
    // The leak is tested first, so a stage that leaked and also has an exit code is reported as
    // leaked, with no error line.
    if (failed->leaked) {
        map.end = MapOutcome::End::Leaked;
        return map;
    }
    map.end = MapOutcome::End::Failed;
    // A recognised error line wins over the exit status. With neither, firstError stays empty and
    // the report leaves out the colon after "failed".
    if (failed->failure.row)
        map.firstError = failed->failure.line;
    else if (failed->exitCode)
        map.firstError = "exit status " + ExitStatusText(*failed->exitCode);
    return map;
}

std::string QueueReport(const std::vector<MapOutcome>& maps) {
    std::string text = "The " + std::to_string(maps.size()) + " maps of the build:";
    for (const MapOutcome& map : maps) {
        text += "\r\n" + map.mapName + ": ";
        switch (map.end) {
            case MapOutcome::End::Built:
                text += "built";
                break;
            case MapOutcome::End::Failed:
                text +=
                    map.stage + " failed" + (map.firstError.empty() ? "" : ": ") + map.firstError;
                break;
            case MapOutcome::End::Leaked:
                text += "leaked (" + map.stage + ")";
                break;
            case MapOutcome::End::Cancelled:
                text += "cancelled";
                break;
            case MapOutcome::End::Skipped:
                text += "skipped, the build was cancelled before it";
                break;
        }
        const bool built = map.end == MapOutcome::End::Built;
        if (!built && map.end != MapOutcome::End::Skipped && !map.logPath.empty())
            text += "\r\n    its log:\r\n    " + map.logPath;
    }
    return text;
}

void QueueRunner::Run() {
    // Nothing starts unless every map's commands can.
    for (const BuildPlan& plan : plans_)
        if (const std::vector<Refusal> refusals = DirectRefusals(platform_, plan);
            !refusals.empty()) {
            observer_.Tell(refusals.front().text);
            return;
        }
    observer_.ClearCancel();
    observer_.ShowRunning(true);
    platform_.DoEvents();
    if (observer_.Closed()) return;

    std::vector<MapOutcome> maps;
    bool cancelled = false;  // the whole queue
    for (std::size_t i = 0; i < plans_.size(); ++i) {
        const BuildPlan& plan = plans_[i];
        if (cancelled) {
            // Only the name is given: End defaults to Skipped. The entry still has to be added, to
            // keep maps and plans_ at the same indices.
            maps.push_back({plan.mapName});
            continue;
        }
        observer_.ShowQueuePlace(plan.mapName, static_cast<int>(i) + 1,
                                 static_cast<int>(plans_.size()));
        DirectRunner runner(platform_, plan, observer_);
        const DirectRunner::QueuedEnd end = runner.RunQueued();
        switch (end.end) {
            case DirectRunner::StageEnd::Failed:
            case DirectRunner::StageEnd::Closed:
                // The queue ends here without a report, even for maps already built.
                return;
            case DirectRunner::StageEnd::Finished:
                // A Cancel between two stages leaves the map half built as well.
                if (!observer_.CancelPressed()) {
                    maps.push_back(QueuedMapOutcome(plan.mapName, end.outcomes, end.logPath));
                    continue;
                }
                [[fallthrough]];
            case DirectRunner::StageEnd::Cancelled:
                maps.push_back({plan.mapName, MapOutcome::End::Cancelled, {}, {}, end.logPath});
                runner.TellUnended();
                if (observer_.CancelEndsQueue())
                    cancelled = true;
                else
                    observer_.ClearCancel();
                continue;
        }
    }

    observer_.ShowRunning(false);
    platform_.DoEvents();
    if (observer_.Closed() || observer_.Closing()) return;
    const std::string text = QueueReport(maps);
    // The game on the first map that was built, as it was planned at Build; none after the
    // queue was cancelled.
    const auto built = std::find_if(maps.begin(), maps.end(), [](const MapOutcome& map) {
        return map.end == MapOutcome::End::Built;
    });
    const BuildPlan* game = nullptr;
    if (!cancelled && built != maps.end() && observer_.GameWanted()) {
        // Each pass of the loop adds one entry or leaves Run, so the positions match: if maps[2]
        // is the first built, its plan is plans_[2].
        const BuildPlan& plan = plans_.at(static_cast<std::size_t>(built - maps.begin()));
        // An empty command means no game; later built maps are not tried instead.
        if (!plan.gameCommand.empty()) game = &plan;
    }
    const bool anyFailed = std::any_of(maps.begin(), maps.end(), [](const MapOutcome& map) {
        return map.end == MapOutcome::End::Failed || map.end == MapOutcome::End::Leaked;
    });
    // As after one map: a game after a failed build is rarely wanted.
    if (game && anyFailed) {
        if (!observer_.Confirm(text + "\r\n\r\nStart the game on " + game->mapName + " anyway?"))
            return;
    } else {
        observer_.Tell(text);
    }
    if (observer_.Closed()) return;
    // The tick is read again, since it may have changed while the box was up.
    if (game && observer_.GameWanted()) DirectRunner(platform_, *game, observer_).StartGame();
}

}  // namespace zarnith
