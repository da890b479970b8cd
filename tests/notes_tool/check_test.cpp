// check over sound files and over a table of damaged ones: the counts of each
// kind, the summary line last, the exit status, and the files left as they were.

#include <functional>
#include <map>

#include <sys/stat.h>

#include "tool_fixture.hpp"

namespace {

// Two years, four notes: 1992-03-15 has two, 1992-03-20 and 1993-01-01 one.
struct BaseFiles {
  NoteFilesBuilder b;
  // The builder hands back each note's byte offset, and records are 179 bytes long, so these
  // become 0, 179, 358 and 537 in a file of 716 bytes. The damage table writes several of those
  // numbers out, so adding or reordering notes here breaks its rows.
  std::int32_t first_15 = 0, note_20 = 0, second_15 = 0, note_1993 = 0;
  BaseFiles() {
    first_15 = b.add(1992, 2, 15, "10", "00", {"first of the 15th", nullptr, nullptr, nullptr});
    note_20 = b.add(1992, 2, 20, "  ", "  ", {"the 20th", nullptr, nullptr, nullptr});
    // Added after the 20th on purpose: the chain of the 15th then runs 0 to 358 and steps over the
    // note at 179, which belongs to another day.
    second_15 = b.add(1992, 2, 15, "11", "00", {"second of the 15th", nullptr, nullptr, nullptr});
    note_1993 = b.add(1993, 0, 1, "  ", "  ", {"new year", nullptr, nullptr, nullptr});
  }
  // A filled-in note for append(), which stores it without an index entry. Its date, the 21st, is
  // a day that no base note uses, so a report line quoting it can only mean this note.
  NoteRecord loose_note() const {
    NoteRecord note;
    note.hour_text = {' ', ' '};
    note.minute_text = {' ', ' '};
    // The literal holds 11 characters and a terminator, so NOTE_DATE_CHARS must not exceed 12 or
    // the copy reads past it.
    std::memcpy(note.date_text.data(), "MAR 21,1992", NOTE_DATE_CHARS);
    std::memcpy(note.lines.data(), "loose", 5);
    return note;
  }
};

// The "  label   N" lines of a check report.
std::map<std::string, long long> report_counts(const std::string& out) {
  // Keys carry the section name in front, because both halves of the report have a "trailing
  // bytes" line and would otherwise overwrite each other.
  std::map<std::string, long long> counts;
  std::istringstream lines(out);
  std::string section;
  for (std::string line; std::getline(lines, line);) {
    // Only a file's heading ends in " bytes". A problem line such as "index.n$t: 100 bytes after
    // the last whole record" has the same prefix but has to leave the section alone.
    if (line.rfind("index.n$t: ", 0) == 0 && line.find(" bytes") == line.size() - 6)
      section = "index ";
    if (line.rfind("notes.d$t: ", 0) == 0 && line.find(" bytes") == line.size() - 6)
      section = "notes ";
    if (line.rfind("  ", 0) != 0) continue;
    // Splits from the right, since labels contain spaces. In "  years   2" the last non-digit is
    // at 9 and the last letter at 6, giving the label substr(2, 5) and the number from 10 on. An
    // indented line that does not end in digits makes stoll throw.
    const std::size_t end = line.find_last_not_of("0123456789");
    const std::string label = line.substr(2, line.find_last_not_of(' ', end) - 1);
    counts[section + label] = std::stoll(line.substr(end + 1));
  }
  return counts;
}

std::string last_line(const std::string& out) {
  const std::size_t end = out.size() > 0 && out.back() == '\n' ? out.size() - 1 : out.size();
  // With a single line rfind gives npos, and start + 1 wraps to 0, so the length below is still
  // right. For "a\nb\n" end is 3 and start is 1, which yields "b".
  const std::size_t start = out.rfind('\n', end - 1);
  return out.substr(start == std::string::npos ? 0 : start + 1, end - (start + 1));
}

// Contents and modification times of both files. The times, compared to the nanosecond, also show
// up a rewrite that puts the same bytes back.
struct FileState {
  std::vector<std::uint8_t> index, notes;
  timespec index_mtime{}, notes_mtime{};
  static FileState of(const ToolDir& dir) {
    FileState s;
    s.index = dir.read(INDEX_FILE_NAME);
    s.notes = dir.read(NOTES_FILE_NAME);
    struct stat st;
    // If stat fails the time stays zero, so a file absent both before and after still compares
    // equal.
    if (::stat(dir.file(INDEX_FILE_NAME).c_str(), &st) == 0) s.index_mtime = st.st_mtim;
    if (::stat(dir.file(NOTES_FILE_NAME).c_str(), &st) == 0) s.notes_mtime = st.st_mtim;
    return s;
  }
  bool operator==(const FileState& o) const {
    return index == o.index && notes == o.notes && index_mtime.tv_sec == o.index_mtime.tv_sec &&
           index_mtime.tv_nsec == o.index_mtime.tv_nsec &&
           notes_mtime.tv_sec == o.notes_mtime.tv_sec &&
           notes_mtime.tv_nsec == o.notes_mtime.tv_nsec;
  }
};

// Tests run check through here, so that each of them, sound or damaged, also proves that the tool
// only reads. The expectation does not stop the test; the run is returned either way.
ToolRun check_files(const ToolDir& dir) {
  const FileState before = FileState::of(dir);
  ToolRun r = run_tool({"check", "--dir", dir.path()});
  EXPECT_TRUE(FileState::of(dir) == before) << "check changed the files";
  return r;
}

TEST(Check, SoundFilesReportEveryKindAtZero) {
  ToolDir dir;
  BaseFiles base;
  base.b.write(dir);
  const ToolRun r = check_files(dir);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(last_line(r.out), "sound: 2 years, 4 notes");
  const auto counts = report_counts(r.out);
  // The whole map is compared, so a label that is added, renamed or dropped in the report fails
  // here too, not just a wrong number.
  const std::map<std::string, long long> expected = {
      {"index index records", 2},       {"index years", 2},
      {"index duplicate year records", 0}, {"index years out of range", 0},
      {"index trailing bytes", 0},      {"notes note records", 4},
      {"notes notes reachable", 4},     {"notes notes unreachable", 0},
      {"notes of them harmless", 0},
      {"notes notes reached twice", 0}, {"notes pointers out of bounds", 0},
      {"notes pointers off a record", 0}, {"notes pointers backwards", 0},
      {"notes chains that loop", 0},    {"notes entries on no day", 0},
      {"notes trailing bytes", 0}};
  EXPECT_EQ(counts, expected) << r.out;
}

TEST(Check, EmptyFilesAreSound) {
  ToolDir dir;
  // Both files exist with no bytes in them, which is a different case from missing files.
  dir.write(INDEX_FILE_NAME, {});
  dir.write(NOTES_FILE_NAME, {});
  const ToolRun r = check_files(dir);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(last_line(r.out), "sound: 0 years, 0 notes");
}

TEST(Check, LongChainIsWalkedWhole) {
  ToolDir dir;
  NoteFilesBuilder b;
  // All 600 notes fall on one day, so they hang on a single index entry and are reached through
  // next pointers alone.
  for (int i = 0; i < 600; ++i) b.add(1999, 11, 31, "  ", "  ", {"again", nullptr, nullptr, nullptr});
  b.write(dir);
  const ToolRun r = check_files(dir);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(last_line(r.out), "sound: 1 year, 600 notes");
}

TEST(Check, EachKindOfDamageIsCountedAndFails) {
  struct Row {
    const char* name;
    // Changes the builder's notes and records in place, or puts raw bytes in index, which starts
    // empty and is appended after the encoded records.
    std::function<void(BaseFiles&, std::vector<std::uint8_t>& index)> damage;
    std::map<std::string, long long> counts;
    const char* problem;  // a piece of the line that names it
  };
  // The slot depends on the year and day but not on the month, so one number serves any month of
  // 1992. Months count from 0: entry(2, ...) is March.
  const int slot_20 = slot_of_day(1992, 20);
  const std::vector<Row> rows = {
      {"two linked notes nothing points to: a chain that lost its head",
       [](BaseFiles& f, auto&) {
         const std::int32_t head = f.b.append(f.loose_note());
         // The link is what sets this apart from the harmless loose note: one of the two points on
         // to the other. The expected text ends in a newline right after "entry", so a "harmless"
         // remark there would fail the row.
         f.b.set_next(head, f.b.append(f.loose_note()));
       },
       {{"notes notes unreachable", 2}, {"notes of them harmless", 0}},
       "(dated \"MAR 21,1992\") is reached from no index entry\n"},
      {"index entry past the end",
       [&](BaseFiles& f, auto&) { f.b.record_for(1992).entry(2, slot_20) = 100000; },
       {{"notes pointers out of bounds", 1}, {"notes notes unreachable", 1}},
       "the index entry points to offset 100000, outside notes.d$t"},
      {"negative index entry",
       [&](BaseFiles& f, auto&) { f.b.record_for(1992).entry(2, slot_20) = -2; },
       {{"notes pointers out of bounds", 1}},
       "points to offset -2"},
      {"next pointer past the end",
       [](BaseFiles& f, auto&) { f.b.set_next(f.second_15, 716); },
       {{"notes pointers out of bounds", 1}, {"notes notes reachable", 4}},
       "the note at offset 358 points to offset 716"},
      {"next pointer into the last record's tail",
       [](BaseFiles& f, auto&) { f.b.set_next(f.first_15, 600); },
       {{"notes pointers out of bounds", 1}, {"notes notes unreachable", 1}},
       "points to offset 600"},
      {"pointer back into another day",
       [](BaseFiles& f, auto&) { f.b.set_next(f.second_15, f.note_20); },
       {{"notes pointers backwards", 1}, {"notes chains that loop", 0}},
       "points back to offset 179, an earlier note of another chain"},
      {"pointer back to the day's first note",
       [](BaseFiles& f, auto&) {
         // Offset 0 reads as the end of a chain, so the loop is on the 20th (179).
         const std::int32_t second_20 =
             f.b.add(1992, 2, 20, "  ", "  ", {"again", nullptr, nullptr, nullptr});
         f.b.set_next(second_20, f.note_20);
       },
       {{"notes chains that loop", 1}, {"notes pointers backwards", 0}},
       "the note at offset 716 points back to offset 179 on its own chain"},
      {"note pointing at itself",
       [](BaseFiles& f, auto&) { f.b.set_next(f.second_15, f.second_15); },
       {{"notes chains that loop", 1}},
       "points back to offset 358 on its own chain"},
      {"two days sharing one note",
       [](BaseFiles& f, auto&) { f.b.record_for(1992).entry(4, slot_of_day(1992, 1)) = 0; },
       {{"notes notes reached twice", 1}, {"notes notes reachable", 4}},
       "the note at offset 0 is reached from another place too"},
      {"pointer off a record boundary",
       [](BaseFiles& f, auto&) { f.b.set_next(f.first_15, 180); },
       {{"notes pointers off a record", 1}, {"notes notes unreachable", 1}},
       "a note at offset 180, not on a record boundary"},
      {"trailing part of an index record",
       [](BaseFiles&, auto& index) { index.resize(index.size() + 100, 0xFF); },
       {{"index trailing bytes", 100}, {"index index records", 2}},
       "index.n$t: 100 bytes after the last whole record"},
      {"trailing part of a note",
       [](BaseFiles& f, auto&) { f.b.notes().resize(f.b.notes().size() + 50, 0); },
       {{"notes trailing bytes", 50}, {"notes note records", 4}},
       "notes.d$t: 50 bytes after the last whole record"},
      {"a second record for a year",
       [](BaseFiles& f, auto& index) {
         NoteIndexRecord again;
         again.year = 1992;
         again.note_offsets.fill(NO_NOTE);
         // The note at 716 hangs on the repeated record alone and is expected to be unreachable:
         // entries of a duplicate year are not followed.
         again.entry(0, slot_of_day(1992, 2)) = f.b.append(f.loose_note());
         const IndexRecordBytes bytes = encode_index_record(again);
         index.insert(index.end(), bytes.begin(), bytes.end());
       },
       {{"index duplicate year records", 1}, {"index years", 2}, {"notes notes unreachable", 1}},
       "record 2 repeats year 1992 of record 0"},
      {"a record for a year the calendar cannot show",
       [](BaseFiles&, auto& index) {
         NoteIndexRecord odd;
         odd.year = 1500;
         odd.note_offsets.fill(NO_NOTE);
         const IndexRecordBytes bytes = encode_index_record(odd);
         index.insert(index.end(), bytes.begin(), bytes.end());
       },
       {{"index years out of range", 1}, {"index index records", 3}},
       "record 2 is for year 1500"},
      {"an entry on a second empty cell",
       [](BaseFiles& f, auto&) {
         // 1992 starts on a Wednesday: cells 0-2 are empty, and cell 0 is the shared one.
         f.b.record_for(1992).entry(2, 1) = f.b.append(f.loose_note());
       },
       {{"notes entries on no day", 1}, {"notes notes reachable", 5}},
       "1992-03 (MAR slot 1) holds a note but names no day"},
      {"an entry on the 30th of February",
       [](BaseFiles& f, auto&) {
         // February 1992 has 29 days, but the slot exists because the layout is shared by all
         // months of the year.
         f.b.record_for(1992).entry(1, slot_of_day(1992, 30)) = f.b.append(f.loose_note());
       },
       {{"notes entries on no day", 1}},
       "1992-02 (FEB slot"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ToolDir dir;
    BaseFiles base;
    std::vector<std::uint8_t> index;
    // Damage that adds raw index bytes goes after the builder's records.
    std::vector<std::uint8_t> extra;
    // Must run before index_bytes(), or changes to the builder's records would miss the encoded
    // index.
    row.damage(base, extra);
    index = base.b.index_bytes();
    index.insert(index.end(), extra.begin(), extra.end());
    dir.write(INDEX_FILE_NAME, index);
    dir.write(NOTES_FILE_NAME, base.b.notes());

    const ToolRun r = check_files(dir);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_EQ(last_line(r.out).rfind("damaged: ", 0), 0u) << r.out;
    EXPECT_NE(r.out.find(row.problem), std::string::npos) << r.out;
    const auto counts = report_counts(r.out);
    // Only the counts a row lists are checked; at() throws if the report lacks the label.
    for (const auto& [label, value] : row.counts) EXPECT_EQ(counts.at(label), value) << label;
  }
}

TEST(Check, NoiseIsReportedWithinBounds) {
  // A note file of 0xFF bytes and an index of random-looking entries: every
  // walk must end and the report stay short.
  ToolDir dir;
  NoteIndexRecord record;
  record.year = 1992;
  // Since 7919 is 81 short of 8000, the offsets go 0, 3919, 3838, 3757 and so on. The note file
  // has 3580 bytes, so some entries point past its end and others into it, mostly off a boundary.
  for (std::size_t i = 0; i < record.note_offsets.size(); ++i)
    record.note_offsets[i] = static_cast<std::int32_t>((i * 7919u) % 4000u);
  const IndexRecordBytes bytes = encode_index_record(record);
  dir.write(INDEX_FILE_NAME, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  dir.write(NOTES_FILE_NAME, std::vector<std::uint8_t>(179 * 20, 0xFF));
  const ToolRun r = check_files(dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_LT(std::count(r.out.begin(), r.out.end(), '\n'), 80) << r.out;
  EXPECT_NE(r.out.find("more problems not shown"), std::string::npos);
  EXPECT_EQ(last_line(r.out).rfind("damaged: ", 0), 0u);
}

}  // namespace

// A save cut short leaves its new note written but not yet linked: check names
// it apart, as harmless, and the files are sound.
TEST(Check, NoteLeftByACutShortSaveIsHarmless) {
  ToolDir dir;
  BaseFiles base;
  // Lands at 716 with nothing pointing to it. The note added next goes to 895 and is linked, so
  // the loose one is recognised even when it is not last in the file. Of six records, five are
  // counted as notes.
  base.b.append(base.loose_note());
  base.b.add(1992, 2, 20, "  ", "  ", {"a later note", nullptr, nullptr, nullptr});
  base.b.write(dir);
  const ToolRun r = check_files(dir);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(last_line(r.out), "sound: 2 years, 5 notes; 1 unreachable, harmless");
  EXPECT_NE(r.out.find("the note at offset 716 (dated \"MAR 21,1992\") is reached from no index "
                       "entry (unreachable, harmless"),
            std::string::npos)
      << r.out;
  const auto counts = report_counts(r.out);
  EXPECT_EQ(counts.at("notes notes unreachable"), 1);
  EXPECT_EQ(counts.at("notes of them harmless"), 1);
}
