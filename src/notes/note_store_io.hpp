#pragma once
// Whole-record reads and writes of the note store, each checked: a failure,
// or a read that brings less than a whole record, is a StoreStatus.

#include <cstdint>

#include "notes/note_store.hpp"

// The record sizes as file offsets.
inline constexpr auto NOTE_BYTES = static_cast<std::int64_t>(NOTE_RECORD_SIZE);
inline constexpr auto INDEX_BYTES = static_cast<std::int64_t>(INDEX_RECORD_SIZE);

// Whether an index entry of offset may be followed: a whole note lies there
// inside "notes.d$t" as it stands.
bool whole_note_at(const NoteStore& store, std::int64_t offset);

// Whether next, the next_note of the note at from, may be followed: a whole
// note past it.
bool link_may_be_followed(const NoteStore& store, std::int32_t from, std::int32_t next);

// Where the next note is appended: the end of the last whole note, so a part of
// a record left at the end is replaced and offsets stay multiples of a record.
StoreStatus note_append_offset(const NoteStore& store, std::int32_t& offset);

StoreStatus read_note_at(NoteStore& store, std::int32_t offset, NoteRecord& note);

// Writes note at offset, then flushes "notes.d$t".
StoreStatus write_note_at(NoteStore& store, std::int32_t offset, const NoteRecord& note);

// Writes the index record at index_position, then flushes "index.n$t".
StoreStatus write_index_record(NoteStore& store);
