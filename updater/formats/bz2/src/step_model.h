#ifndef bz2_step_model_h__
#define bz2_step_model_h__

// What the archive reader's stepwise extraction loop would have written and
// reported, followed from the decoder's progress.
//
// The loop hands the decoder 1024 input bytes whenever it has used all it
// was given, and offers it 1024 bytes of output room per step; a step ends
// when the room is full (once more output is due) or the decoder needs
// input it has not been given. The output of a step that ends with an
// error is dropped; a step that makes no progress once all the input is
// given is a truncation. This model gets the decoder's progress (the input
// bytes used up to each point where something can fail, the output made)
// and tells how many output bytes the loop would have kept, and the status.

#include <functional>

#include "bz2/stream_decoder.h"

namespace bz2 {

class StepModel {
 public:
  // `readable_end(wanted)`: how far the input can be read, trying up to `wanted`.
  StepModel(long long length, std::function<long long(long long wanted)> readable_end);

  // The decoder has used the input's first `bytes` bytes (it never goes back).
  void Use(long long bytes);
  // The decoder makes `size` more bytes of output.
  void Produce(long long size);
  // The decoder finds damage in what it has used.
  void Fail();
  // The decoder reaches the end of the stream; `good` when its checksum matches.
  void End(bool good);

  // Set once the loop would have stopped; the status then.
  bool Stopped() const { return mStopped; }
  Status Result() const { return mResult; }
  // Output bytes of the steps that ended well (the bytes the loop wrote).
  long long Kept() const { return mKept; }

 private:
  void NextStep();
  void Stop(Status status);

  long long mLength;
  std::function<long long(long long)> mReadableEnd;
  long long mGiven = 0;  // input bytes handed over
  long long mUsed = 0;
  long long mStepOutput = 0;
  long long mKept = 0;
  bool mStopped = false;
  Status mResult = Status::kOk;
};

}  // namespace bz2

#endif  // bz2_step_model_h__
