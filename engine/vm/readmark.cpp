/*
 * Keeps a bitmap of read lines for each named object. Records are linked through ReadMarkList for
 * lookup by name, while a separate vector owns their memory. Dropping a record therefore only
 * unlinks it; FreeAllReadMarks destroys them all, and pointers to them must not be used
 * afterwards.
 */
#include "engine/vm/readmark.h"

#include <cstring>
#include <memory>

#include "platform/sjis.h"

namespace engine {

TReadMark* ReadMarkList = nullptr;

namespace {

// Every record ever made, so that dropped ones outlive the frames that point
// at them.
std::vector<std::unique_ptr<TReadMark>>& AllReadMarks() {
  static std::vector<std::unique_ptr<TReadMark>> all;
  return all;
}

}  // namespace

TReadMark* FindReadMark(std::string_view name) {
  for (TReadMark* m = ReadMarkList; m; m = m->next)
    if (platform::EqualNoCase(m->name, name)) return m;
  return nullptr;
}

TReadMark* NewReadMark(std::string_view name, uint32_t line_count) {
  auto owned = std::make_unique<TReadMark>();
  TReadMark* m = owned.get();
  CopyObjectName(m->name, name);
  m->line_count = line_count;
  m->data_size = ReadMarkDataSize(line_count);
  m->bitmap.assign(m->data_size, 0);
  m->previous = nullptr;
  // New records go to the head with no check for duplicates, so FindReadMark meets the newest of
  // equal names first.
  m->next = ReadMarkList;
  if (ReadMarkList) ReadMarkList->previous = m;
  ReadMarkList = m;
  AllReadMarks().push_back(std::move(owned));
  return m;
}

TReadMark* AdoptReadMark(std::string_view name, uint32_t line_count, std::vector<uint8_t> bitmap) {
  TReadMark* m = NewReadMark(name, line_count);
  // A short bitmap is padded with unread lines; a longer one is kept whole, and data_size follows
  // it.
  if (bitmap.size() < m->bitmap.size()) bitmap.resize(m->bitmap.size(), 0);
  m->bitmap = std::move(bitmap);
  m->data_size = static_cast<uint32_t>(m->bitmap.size());
  return m;
}

void DropReadMark(TReadMark* mark) {
  if (!mark) return;
  // A record already unlinked has no neighbours and is not the head, so dropping it again changes
  // nothing.
  if (mark->previous)
    mark->previous->next = mark->next;
  else if (ReadMarkList == mark)
    ReadMarkList = mark->next;
  if (mark->next) mark->next->previous = mark->previous;
  mark->next = mark->previous = nullptr;
}

void FreeAllReadMarks() {
  ReadMarkList = nullptr;
  AllReadMarks().clear();
}

bool IsReadMarkSet(const TReadMark& mark, uint32_t line) {
  size_t byte = line / 8;
  return byte < mark.bitmap.size() && (mark.bitmap[byte] >> (line % 8) & 1);
}

void SetReadMark(TReadMark& mark, uint32_t line) {
  size_t byte = line / 8;
  if (byte < mark.bitmap.size()) mark.bitmap[byte] |= static_cast<uint8_t>(1u << (line % 8));
}

// Copies a name into a 128-byte field, cutting at a character boundary.
void CopyObjectName(char (&dest)[kObjectNameSize], std::string_view name) {
  size_t end = 0;
  while (end < name.size()) {
    size_t len = platform::CharLength(name, end);
    // Leaves at least one byte for the terminating NUL.
    if (end + len > kObjectNameSize - 1) break;
    end += len;
  }
  std::memcpy(dest, name.data(), end);
  std::memset(dest + end, 0, kObjectNameSize - end);
}

}  // namespace engine
