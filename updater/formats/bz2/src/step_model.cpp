/*
 * Replays a stepwise decoding loop on counters alone. Use grants input through mReadableEnd,
 * Produce fills the step's output, and NextStep moves that output to mKept. The first stop wins:
 * later calls change neither the status nor the kept count.
 */
#include "step_model.h"

#include <algorithm>
#include <utility>

namespace bz2 {

namespace {

constexpr long long kStepBytes = 1024;

}  // namespace

StepModel::StepModel(long long length, std::function<long long(long long)> readable_end)
    : mLength(length), mReadableEnd(std::move(readable_end)) {
  NextStep();
}

void StepModel::Stop(Status status) {
  if (mStopped) return;
  mStopped = true;
  mResult = status;
}

void StepModel::NextStep() {
  mKept += mStepOutput;
  mStepOutput = 0;
  // No read happens while granted input is still unused or once all of it is given.
  if (mUsed < mGiven || mGiven >= mLength) return;
  const long long wanted = std::min(mGiven + kStepBytes, mLength);
  const long long end = mReadableEnd(wanted);
  if (end <= mGiven) {
    Stop(Status::kReadFailed);
    return;
  }
  mGiven = end;
}

void StepModel::Use(long long bytes) {
  while (!mStopped && bytes > mGiven) {
    // The step runs out of input: it ends, and the next one is given more.
    mUsed = mGiven;
    if (mGiven >= mLength) {
      mKept += mStepOutput;
      mStepOutput = 0;
      Stop(Status::kBadData);  // all given and no progress: truncated
      return;
    }
    NextStep();
  }
  if (!mStopped) mUsed = std::max(mUsed, bytes);
}

void StepModel::Produce(long long size) {
  while (!mStopped && size > 0) {
    // A full step closes only when more output is due, so damage found right after its 1024th byte
    // still drops the whole step.
    if (mStepOutput == kStepBytes) {
      NextStep();
      if (mStopped) return;
    }
    const long long take = std::min(size, kStepBytes - mStepOutput);
    mStepOutput += take;
    size -= take;
  }
}

void StepModel::Fail() { Stop(Status::kBadData); }

void StepModel::End(bool good) {
  if (mStopped) return;
  if (good) {
    mKept += mStepOutput;
    mStepOutput = 0;
  }
  Stop(good ? Status::kOk : Status::kBadData);
}

}  // namespace bz2
