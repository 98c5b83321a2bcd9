#ifndef bz2_buffer_h__
#define bz2_buffer_h__

// An array that grows without clearing its contents: the decoder writes
// every element before it reads it, and clearing megabytes per block costs.

#include <cstddef>
#include <memory>

namespace bz2 {

template <typename T>
class Buffer {
 public:
  // At least `size` elements (the old ones are not kept when it grows).
  T* Reserve(size_t size) {
    if (size > mSize) {
      mData.reset();
      mData.reset(new T[size]);
      mSize = size;
    }
    return mData.get();
  }
  T* data() const { return mData.get(); }
  size_t size() const { return mSize; }

 private:
  std::unique_ptr<T[]> mData;
  size_t mSize = 0;
};

}  // namespace bz2

#endif  // bz2_buffer_h__
