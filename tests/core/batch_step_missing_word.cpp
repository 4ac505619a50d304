// Built by the test check_batch_step_missing_word only, which expects it not to
// build: a road whose handlers lack the step of one batch word (DOWNLOADAMRKEY).
#include "BatchStep.h"

namespace {
struct HandlersLackingOneWord {
    bool operator()(const DownloadMark&, QString&) { return true; }
    bool operator()(const DownloadMessage&, QString&) { return true; }
    bool operator()(const DownloadRound&, QString&) { return true; }
    bool operator()(const RemoveRound&, QString&) { return true; }
    bool operator()(const UploadRound&, QString&) { return true; }
    bool operator()(const UploadParameters&, QString&) { return true; }
    bool operator()(const DownloadParameters&, QString&) { return true; }
};
} // namespace

int main() {
    BatchStepBy<HandlersLackingOneWord> steps{HandlersLackingOneWord{}};
    QString failure;
    return steps.runCommand(DownloadMark(), failure) == StepOutcome::Done ? 0 : 1;
}
