#include "inverse_transform.h"

#include <cstring>

namespace bz2 {

uint8_t InvertTransform(Block* block, std::vector<uint32_t>* backward, uint8_t* text) {
  const int size = block->length;
  if (backward->size() < static_cast<size_t>(size)) backward->resize(static_cast<size_t>(size));
  uint32_t* const words = block->words.data();
  uint32_t* const back = backward->data();

  // Row i's last byte is the first byte of the rotation one back, which
  // sorts at the next free place among the rows that start with that byte.
  uint32_t start[256];
  uint32_t sum = 0;
  for (int b = 0; b < 256; ++b) {
    start[b] = sum;
    sum += block->counts[b];
  }
  for (int i = 0; i < size; ++i) {
    const uint32_t byte = words[i] & 0xFF;
    const uint32_t row = start[byte]++;
    words[row] |= static_cast<uint32_t>(i) << 8;  // forward: the rotation one on
    back[i] = (row << 8) | byte;                   // backward: the rotation one back
  }

  // Forward from the original's successor gives the text from its start;
  // backward from the original gives it from its end. The two meet when the
  // links make one cycle through every row (or cycles that divide the
  // length); damaged vectors that do not are walked forward only, as the
  // format's reference decoder walks them.
  const int forward_steps = (size + 1) / 2;
  const uint32_t first = words[block->origin] >> 8;
  uint32_t ahead = first;
  uint32_t behind = block->origin;
  uint32_t last_behind = behind;
  int front = 0;
  int rear = size - 1;
  while (rear >= forward_steps) {
    const uint32_t f = words[ahead];
    const uint32_t b = back[behind];
    text[front++] = static_cast<uint8_t>(f);
    text[rear--] = static_cast<uint8_t>(b);
    last_behind = behind;
    ahead = f >> 8;
    behind = b >> 8;
  }
  while (front < forward_steps) {
    const uint32_t f = words[ahead];
    text[front++] = static_cast<uint8_t>(f);
    ahead = f >> 8;
  }
  if (size > 1 && ahead != last_behind) {
    ahead = first;
    for (int i = 0; i < size; ++i) {
      const uint32_t f = words[ahead];
      text[i] = static_cast<uint8_t>(f);
      ahead = f >> 8;
    }
    return static_cast<uint8_t>(words[ahead]);
  }
  return text[0];
}

size_t ExpandRuns(const uint8_t* text, int size, uint8_t after, int* at, uint8_t* out, size_t room,
                  bool* countless) {
  if (room < kMaxExpansion) return 0;
  uint8_t* const begin = out;
  uint8_t* const limit = out + (room - kMaxExpansion);
  int i = *at;
  // Fast while four bytes can be looked at without checks.
  while (i + 4 < size && out <= limit) {
    const uint8_t byte = text[i];
    uint32_t four;
    memcpy(&four, text + i, 4);
    if (four != byte * 0x01010101u) {
      *out++ = byte;
      ++i;
      continue;
    }
    const size_t length = 4 + size_t{text[i + 4]};
    memset(out, byte, length);
    out += length;
    i += 5;
  }
  while (i < size && out <= limit) {
    const uint8_t byte = text[i];
    if (i + 3 < size && text[i + 1] == byte && text[i + 2] == byte && text[i + 3] == byte) {
      if (i + 4 == size) *countless = true;
      const size_t length = 4 + size_t{i + 4 < size ? text[i + 4] : after};
      memset(out, byte, length);
      out += length;
      i += 5;
    } else {
      *out++ = byte;
      ++i;
    }
  }
  *at = i < size ? i : size;
  return static_cast<size_t>(out - begin);
}

}  // namespace bz2
