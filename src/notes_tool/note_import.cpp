// import: iCalendar events in as notes, each event once. What the state file
// says was imported before is checked against the note file first; then every
// write planned is recorded as pending in the state file, the notes are
// written, and the state saved again as done. A run that dies at any point
// leaves pending entries that the next run checks: a note that is on its
// day's chain with the recorded bytes was written, any other was not.

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>

#include "notes/note_scan.hpp"
#include "notes/note_store_io.hpp"
#include "notes/note_writes.hpp"
#include "notes_tool/event_note.hpp"
#include "notes_tool/ical_reader.hpp"
#include "notes_tool/ical_time.hpp"
#include "notes_tool/ics_output.hpp"
#include "notes_tool/import_state.hpp"
#include "notes_tool/message_text.hpp"
#include "notes_tool/note_commands.hpp"
#include "notes_tool/note_layout.hpp"
#include "notes_tool/notes_tool.hpp"
#include "notes_tool/write_session.hpp"

namespace {

// The largest input read: a calendar of 100,000 events exported by calcurse or
// a phone is under 30 MB.
constexpr std::size_t IMPORT_INPUT_LIMIT = std::size_t{64} << 20;

// Document problems named one by one before the rest are only counted.
constexpr std::size_t PROBLEMS_NAMED = 10;
static_assert(PROBLEMS_NAMED <= ICAL_PROBLEMS_KEPT);

struct Event {
  std::string uid;
  std::string recurrence_id;
  std::string name;  // for messages
  int year = 0, month = 0, day = 0, slot = 0;
  NoteRecord note;
  std::uint64_t event_hash = 0;
  std::uint64_t note_hash = 0;
  // A note of this tool's own export: where it was, and what it held then.
  bool own = false;
  std::int64_t own_position = 0;
  std::optional<std::uint64_t> exported_hash;
};

enum class Action { add, update };

struct Step {
  Action action;
  std::size_t event;
  std::size_t entry;  // in the state
  std::int32_t offset;
};

std::string key_of(const std::string& uid, const std::string& recurrence_id) {
  return uid + '\n' + recurrence_id;
}

bool parse_own_uid(const std::string& uid, int& year, int& month, int& slot,
                   std::int64_t& position) {
  const std::string suffix = ICS_UID_SUFFIX;
  if (uid.size() <= suffix.size() || uid.compare(uid.size() - suffix.size(), suffix.size(), suffix) != 0)
    return false;
  long long n = 0;
  int used = 0;
  const std::string body = uid.substr(0, uid.size() - suffix.size());
  if (std::sscanf(body.c_str(), "%4d-%2d-s%2d-n%lld%n", &year, &month, &slot, &n, &used) != 4 ||
      static_cast<std::size_t>(used) != body.size() || n < 0)
    return false;
  if (uid != own_note_uid(year, month, slot, n) || month < 1 || month > 12 || slot < 0 || slot >= NOTE_SLOTS) return false;
  position = n;
  return true;
}

class Import {
 public:
  Import(int dir_fd, const ToolOptions& options, std::istream& in, std::ostream& out,
         std::ostream& err, FileLayer* files)
      : dir_fd_(dir_fd), options_(options), in_(in), out_(out), err_(err), files_(files) {}

  int run() {
    std::string text;
    if (!read_input(text)) return TOOL_EXIT_FAILURE;
    {
      // The input and its tree are let go as soon as the events are built from them.
      const IcalDocument document = read_ical(text);
      std::string().swap(text);
      report_problems(document);
      const std::vector<const IcalComponent*> events = ical_events(document);
      // Grown one by one, the events would for a moment be held twice over.
      events_.reserve(events.size());
      for (const IcalComponent* component : events) convert(*component);
      count_other_components(document);
    }
    if (events_.empty()) {
      out_ << "imported " << source() << ": no events\n";
      return partial_ ? TOOL_EXIT_FAILURE : TOOL_EXIT_OK;
    }
    WriteSession session(dir_fd_, options_, err_, files_);
    if (!session.open()) return TOOL_EXIT_FAILURE;
    if (!session.read_notes(notes_)) return TOOL_EXIT_FAILURE;
    std::string problem;
    const int read = state_file_.read(state_, problem);
    if (read != 0) {
      err_ << TOOL_NAME << ": cannot use " << options_.dir << '/' << STATE_FILE_NAME << ": "
           << (read < 0 ? problem : std::strerror(read))
           << "; nothing imported (move it away to import as if for the first time)\n";
      return TOOL_EXIT_FAILURE;
    }
    bool state_changed = resolve_pending(session.store());
    if (relinked_) {
      notes_ = ReachableNotes{};
      if (!session.read_notes(notes_)) return TOOL_EXIT_FAILURE;
    }
    for (std::size_t k = 0; k < state_.entries.size(); ++k)
      entry_of_.emplace(key_of(state_.entries[k].uid, state_.entries[k].recurrence_id), k);
    plan(session.store(), state_changed);
    if (!prepare_adds(session)) return TOOL_EXIT_FAILURE;
    if (!steps_.empty()) {
      if (int e = state_file_.write(state_); e != 0) {
        err_ << TOOL_NAME << ": cannot write " << options_.dir << '/' << STATE_FILE_NAME << ": "
             << std::strerror(e) << "; nothing imported\n";
        return TOOL_EXIT_FAILURE;
      }
      execute(session);
      state_changed = true;
    }
    // Notes that went into a file no name reaches are not recorded as done: the
    // next run settles the entries still pending, as after a run stopped here.
    if (!session.still_named()) return TOOL_EXIT_FAILURE;
    if (state_changed) {
      if (int e = state_file_.write(state_); e != 0) {
        err_ << TOOL_NAME << ": cannot write " << options_.dir << '/' << STATE_FILE_NAME << ": "
             << std::strerror(e) << "; the notes are written, and importing again finishes "
             << "the record without adding anything twice\n";
        partial_ = true;
      }
    }
    // A first import that recorded nothing (every write refused, every day
    // damaged) takes its state file away again.
    state_file_.finish(state_);
    out_ << "imported " << source() << ": " << added_ << " added, " << updated_ << " updated, "
         << unchanged_ << " already there, " << skipped_ << " skipped\n";
    return partial_ ? TOOL_EXIT_FAILURE : TOOL_EXIT_OK;
  }

 private:
  std::string source() const {
    return options_.input_file.empty() || options_.input_file == "-" ? std::string("standard input")
                                                                      : options_.input_file;
  }

  bool too_large() {
    err_ << TOOL_NAME << ": " << message_text(source()) << " is larger than "
         << (IMPORT_INPUT_LIMIT >> 20) << " MiB, more than any calendar's export; nothing "
         << "imported (split it into smaller files)\n";
    return false;
  }

  // The whole input, up to IMPORT_INPUT_LIMIT bytes: what the reader builds
  // from it stays a bounded multiple of that.
  bool read_input(std::string& text) {
    if (options_.input_file.empty() || options_.input_file == "-") {
      char buffer[65536];
      try {
        while (in_.read(buffer, sizeof buffer) || in_.gcount() > 0) {
          text.append(buffer, static_cast<std::size_t>(in_.gcount()));
          if (text.size() > IMPORT_INPUT_LIMIT) return too_large();
        }
      } catch (const std::ios_base::failure&) {
        in_.setstate(std::ios::badbit);
      }
      if (in_.bad()) {
        err_ << TOOL_NAME << ": cannot read standard input\n";
        return false;
      }
      return true;
    }
    // Any readable file, a pipe from a process substitution included.
    int fd;
    do {
      fd = ::open(options_.input_file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    int error = fd < 0 ? errno : 0;
    struct stat info{};
    if (error == 0 && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
      if (info.st_size > static_cast<off_t>(IMPORT_INPUT_LIMIT)) {
        ::close(fd);
        return too_large();
      }
      text.reserve(static_cast<std::size_t>(info.st_size));
    }
    char buffer[65536];
    while (error == 0) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) error = errno;
      if (n <= 0) break;
      text.append(buffer, static_cast<std::size_t>(n));
      if (text.size() > IMPORT_INPUT_LIMIT) {
        ::close(fd);
        return too_large();
      }
    }
    if (fd >= 0) ::close(fd);
    if (error == 0) return true;
    err_ << TOOL_NAME << ": cannot read " << options_.input_file << ": " << std::strerror(error)
         << '\n';
    return false;
  }

  // Every message of a run goes through here; what it quotes from the input
  // reaches the terminal in a safe form.
  void warn(const std::string& text) {
    err_ << TOOL_NAME << ": " << message_text(text) << '\n';
    partial_ = true;
  }

  void report_problems(const IcalDocument& document) {
    std::size_t named = 0;
    for (const IcalProblem& problem : document.problems) {
      if (named++ == PROBLEMS_NAMED) break;
      warn(source() + ", line " + std::to_string(problem.line) + ": " + problem.text);
    }
    if (document.problem_count > PROBLEMS_NAMED)
      warn(source() + ": " + std::to_string(document.problem_count - PROBLEMS_NAMED) +
           " more damaged lines");
  }

  void count_other_components(const IcalDocument& document) {
    std::map<std::string, int> others;
    for (const IcalComponent& top : document.components)
      for (const IcalComponent& c : top.components)
        if (c.name == "VTODO" || c.name == "VJOURNAL") ++others[c.name];
    for (const auto& [name, count] : others) {
      warn(source() + ": " + std::to_string(count) + " " + name +
           " component(s) are not events and were not imported");
      skipped_ += count;
    }
  }

  const YearSlots& slots_of(int year) {
    auto found = slots_.find(year);
    if (found == slots_.end()) {
      found = slots_.emplace(year, YearSlots{}).first;
      year_slots_of(year, found->second);
    }
    return found->second;
  }

  void skip(const std::string& name, const std::string& why) {
    warn(name + ": " + why + "; not imported");
    ++skipped_;
  }

  void convert(const IcalComponent& component) {
    Event event;
    const IcalProperty* summary = component.property("SUMMARY");
    const IcalProperty* uid = component.property("UID");
    const std::string summary_text = summary ? ical_unescape(summary->value()) : std::string();
    event.event_hash = event_content_hash(component);
    if (uid != nullptr && !uid->value().empty()) {
      event.uid = uid->value();
    } else {
      // Without a UID the event is known by its text, so it still comes in once.
      char made[40];
      std::snprintf(made, sizeof made, "no-uid-%016llx", static_cast<unsigned long long>(event.event_hash));
      event.uid = made;
    }
    if (const IcalProperty* rid = component.property("RECURRENCE-ID")) event.recurrence_id = rid->value();
    event.name = "event \"" + message_text(summary_text, 40) + "\" (line " +
                 std::to_string(component.line) + ", UID " + message_text(event.uid, 80) +
                 (event.recurrence_id.empty()
                      ? ""
                      : ", RECURRENCE-ID " + message_text(event.recurrence_id, 40)) +
                 ")";
    if (!component.closed) return skip(event.name, "the input ends inside it");
    const IcalProperty* dtstart = component.property("DTSTART");
    if (dtstart == nullptr) return skip(event.name, "it has no DTSTART");
    LocalStart start;
    std::string problem;
    const StartResult result = ical_local_start(*dtstart, start, problem);
    if (result == StartResult::bad) return skip(event.name, problem);
    if (result == StartResult::unknown_zone) warn(event.name + ": " + problem);
    if (start.year < NOTE_FIRST_YEAR || start.year > NOTE_LAST_YEAR)
      return skip(event.name, "its year " + std::to_string(start.year) +
                                  " is outside the calendar's 1985-2985");
    if (!seen_.insert(key_of(event.uid, event.recurrence_id)).second)
      return skip(event.name, "an earlier event of this input has the same UID");
    if (component.property("RRULE") || component.property("RDATE"))
      warn(event.name + ": it repeats; imported once, on its first date");

    event.year = start.year;
    event.month = start.month;
    event.day = start.day;
    const YearSlots& slots = slots_of(start.year);
    event.slot = slots.day_slot[start.day];
    take_own_place(component, event, slots);

    set_note_date(event.note, event.year, event.month, event.day);
    set_note_time(event.note, start.all_day ? -1 : start.hour, start.all_day ? 0 : start.minute);
    LayoutLoss loss;
    std::size_t line = lay_out_note_text(summary_text, 0, event.note, loss);
    if (summary_text.empty()) line = 1;
    if (const IcalProperty* description = component.property("DESCRIPTION"))
      lay_out_note_text(ical_unescape(description->value()), line, event.note, loss);
    if (note_is_empty(event.note)) lay_out_note_text("(no title)", 0, event.note, loss);
    if (loss.stand_ins > 0)
      warn(event.name + ": " + std::to_string(loss.stand_ins) + " character(s) " +
           (loss.bad_utf8 ? "that are not UTF-8 or " : "") +
           "that code page 437 cannot hold are shown as '" + STAND_IN + "'");
    if (loss.cut) warn(event.name + ": its text is longer than a note's four lines and was cut");
    event.note_hash = note_content_hash(event.note);
    events_.push_back(std::move(event));
  }

  // An event of this tool's export goes back to the note it came from, as long
  // as it still starts on that note's day.
  void take_own_place(const IcalComponent& component, Event& event, const YearSlots& dated) {
    int year = 0, month = 0, slot = 0;
    std::int64_t position = 0;
    if (!parse_own_uid(event.uid, year, month, slot, position) || !event.recurrence_id.empty())
      return;
    const int day = year == event.year ? dated.slot_day[slot] : YearSlots::UNUSED;
    // The export puts a note without a real day on the 1st.
    using namespace std::chrono;
    const bool real = day > 0 && year_month_day{std::chrono::year{year},
                                                std::chrono::month{static_cast<unsigned>(month)},
                                                std::chrono::day{static_cast<unsigned>(day)}}
                                     .ok();
    if (month != event.month || day == YearSlots::UNUSED || (real ? day : 1) != event.day) {
      warn(event.name + ": it was moved to another day elsewhere; it is added on its new day, "
                        "and the note on its old day is kept");
      return;
    }
    event.own = true;
    event.day = day;
    event.slot = slot;
    event.own_position = position;
    if (const IcalProperty* hash = component.property(ICS_NOTE_HASH_PROPERTY)) {
      const std::string_view text = hash->value();
      std::uint64_t value = 0;
      const auto r = std::from_chars(text.data(), text.data() + text.size(), value, 16);
      if (r.ec == std::errc{} && r.ptr == text.data() + text.size()) event.exported_hash = value;
    }
  }

  // Settles the entries a killed run left pending; true when any changed.
  bool resolve_pending(NoteStore& store) {
    bool changed = false;
    std::vector<StateEntry> kept;
    for (StateEntry& entry : state_.entries) {
      if (entry.status == StateEntry::Status::done) {
        kept.push_back(std::move(entry));
        continue;
      }
      changed = true;
      const ListedNote* note = notes_.at(entry.offset);
      const bool in_place = note != nullptr && note->year == entry.year &&
                            note->month == entry.month && note->slot == entry.slot;
      const std::uint64_t now = in_place ? note_content_hash(note->record) : 0;
      if (in_place && now == entry.note_hash) {
        entry.status = StateEntry::Status::done;
        kept.push_back(std::move(entry));
      } else if (entry.status == StateEntry::Status::updating && in_place) {
        // The rewrite did not happen: the event counts as changed again, and
        // the note as changed here too unless it is still what it was.
        entry.status = StateEntry::Status::done;
        entry.event_hash = 0;
        if (now != entry.old_note_hash) entry.note_hash = ~now;
        else entry.note_hash = now;
        kept.push_back(std::move(entry));
      }
      // An add whose note was written but not yet pointed to is finished: the
      // note is linked now. One that cannot be (its day moved on past it) is
      // made again; when it ends the file unreached, it is first taken away.
      else if (entry.status == StateEntry::Status::adding && note == nullptr) {
        NoteRecord written;
        const bool ours = whole_note_at(store, entry.offset) &&
                          read_note_at(store, entry.offset, written).ok() &&
                          note_content_hash(written) == entry.note_hash;
        bool reached = false;
        if (ours && link_unreached_note(store, static_cast<std::int16_t>(entry.year),
                                        entry.month - 1, entry.slot, entry.offset, reached)
                        .ok() &&
            reached) {
          relinked_ = true;
          entry.status = StateEntry::Status::done;
          kept.push_back(std::move(entry));
        } else if (ours && store.notes_bytes == entry.offset + static_cast<std::int64_t>(NOTE_RECORD_SIZE)) {
          cut_unlinked_last_note(store, entry.offset, written);
        }
      }
    }
    state_.entries = std::move(kept);
    return changed;
  }

  StateEntry& entry_for(const Event& event, bool& created) {
    const std::string key = key_of(event.uid, event.recurrence_id);
    auto found = entry_of_.find(key);
    created = found == entry_of_.end();
    if (created) {
      found = entry_of_.emplace(key, state_.entries.size()).first;
      state_.entries.emplace_back();
      state_.entries.back().uid = event.uid;
      state_.entries.back().recurrence_id = event.recurrence_id;
    }
    return state_.entries[found->second];
  }

  void plan_add(std::size_t k, StateEntry& entry, std::int32_t& next_offset) {
    const Event& event = events_[k];
    entry.year = event.year;
    entry.month = event.month;
    entry.slot = event.slot;
    entry.offset = next_offset;
    entry.note_hash = event.note_hash;
    entry.event_hash = event.event_hash;
    entry.status = StateEntry::Status::adding;
    steps_.push_back({Action::add, k, static_cast<std::size_t>(&entry - state_.entries.data()), next_offset});
    next_offset += static_cast<std::int32_t>(NOTE_RECORD_SIZE);
  }

  void plan_update(std::size_t k, StateEntry& entry, const ListedNote& note) {
    const Event& event = events_[k];
    const std::uint64_t now = note_content_hash(note.record);
    entry.year = note.year;
    entry.month = note.month;
    entry.slot = note.slot;
    entry.offset = note.offset;
    entry.event_hash = event.event_hash;
    if (now == event.note_hash) {
      entry.note_hash = now;
      entry.status = StateEntry::Status::done;
      ++unchanged_;
      return;
    }
    entry.old_note_hash = now;
    entry.note_hash = event.note_hash;
    entry.status = StateEntry::Status::updating;
    steps_.push_back({Action::update, k, static_cast<std::size_t>(&entry - state_.entries.data()), note.offset});
  }

  void plan(NoteStore& store, bool& state_changed) {
    std::int32_t next_offset = 0;
    if (note_append_offset(store, next_offset).ok() == false) next_offset = 0;
    // Entries are added while planning; reserve so that references stay put.
    state_.entries.reserve(state_.entries.size() + events_.size());
    for (std::size_t k = 0; k < events_.size(); ++k) {
      const Event& event = events_[k];
      bool created = false;
      StateEntry& entry = entry_for(event, created);
      if (!created) {
        if (entry.event_hash == event.event_hash) {
          ++unchanged_;
          continue;
        }
        const ListedNote* note = notes_.at(entry.offset);
        if (note != nullptr && note->year == entry.year && note->month == entry.month &&
            note->slot == entry.slot && note_content_hash(note->record) == entry.note_hash) {
          plan_update(k, entry, *note);
        } else {
          warn(event.name + ": changed since the last import, and its note was changed or "
                            "deleted here; the note is kept and the event added as a new note");
          plan_add(k, entry, next_offset);
        }
        state_changed = true;
        continue;
      }
      state_changed = true;
      if (event.own) {
        const auto place = notes_.by_place.find(
            std::make_tuple(event.year, event.month, event.slot, event.own_position));
        if (place != notes_.by_place.end()) {
          const ListedNote& note = *notes_.at(place->second);
          const std::uint64_t now = note_content_hash(note.record);
          if (!event.exported_hash || *event.exported_hash == now) {
            plan_update(k, entry, note);
            continue;
          }
          if (now != event.note_hash)
            warn(event.name + ": the note it was exported from has changed here since; the note "
                              "is kept and the event added as a new note");
          else {
            plan_update(k, entry, note);
            continue;
          }
        }
      }
      plan_add(k, entry, next_offset);
    }
  }

  // Gives every planned add its place; the events of damaged days are left out.
  bool prepare_adds(WriteSession& session) {
    group_.notes.clear();
    group_.notes.reserve(static_cast<std::size_t>(
        std::count_if(steps_.begin(), steps_.end(), [](const Step& s) { return s.action == Action::add; })));
    for (const Step& step : steps_) {
      if (step.action != Action::add) continue;
      const Event& event = events_[step.event];
      GroupedNote grouped;
      grouped.year = static_cast<std::int16_t>(event.year);
      grouped.month = event.month - 1;
      grouped.slot = event.slot;
      grouped.note = event.note;
      group_.notes.push_back(grouped);
    }
    if (group_.notes.empty()) return true;
    if (StoreStatus s = prepare_note_group(session.store(), group_); !s.ok()) {
      session.report(s);
      return false;
    }
    std::vector<Step> kept;
    std::size_t k = 0;
    for (const Step& step : steps_) {
      if (step.action != Action::add) {
        kept.push_back(step);
        continue;
      }
      const GroupedNote& grouped = group_.notes[k++];
      StateEntry& entry = state_.entries[step.entry];
      if (grouped.offset < 0) {
        // Only that day is damaged: its event is left out, the rest goes on.
        session.report(grouped.status, events_[step.event].name);
        partial_ = true;
        forget(entry, step);
        ++skipped_;
        continue;
      }
      entry.offset = grouped.offset;
      kept.push_back(step);
    }
    steps_ = std::move(kept);
    // The damaged days' notes are out of the group too, taken out in place: a
    // copy of the group would hold every note twice.
    std::erase_if(group_.notes, [](const GroupedNote& grouped) { return grouped.offset < 0; });
    return true;
  }

  void execute(WriteSession& session) {
    bool stopped = false;
    std::size_t updates_left = 0;  // the failed update and those after it
    for (const Step& step : steps_) {
      if (step.action != Action::update) continue;
      StateEntry& entry = state_.entries[step.entry];
      if (stopped) {
        forget(entry, step);
        ++updates_left;
        continue;
      }
      const StoreStatus status = rewrite_note_in_place(session.store(), step.offset, events_[step.event].note);
      if (status.ok()) {
        ++updated_;
        entry.status = StateEntry::Status::done;
        continue;
      }
      session.report(status, events_[step.event].name);
      forget(entry, step);
      ++updates_left;
      stopped = true;
    }
    std::size_t adds = group_.notes.size();
    if (stopped) {
      for (const Step& step : steps_)
        if (step.action == Action::add) forget(state_.entries[step.entry], step);
    } else if (adds > 0) {
      const StoreStatus status = write_note_group(session.store(), group_);
      if (status.ok()) {
        added_ += static_cast<std::int64_t>(adds);
        for (const Step& step : steps_)
          if (step.action == Action::add) state_.entries[step.entry].status = StateEntry::Status::done;
        adds = 0;
      } else {
        session.report(status);
        // Notes that reached the disk wait, still recorded as being added, for
        // the next run to link them; the others are forgotten and made again.
        if (!group_.notes_written)
          for (const Step& step : steps_)
            if (step.action == Action::add) forget(state_.entries[step.entry], step);
        stopped = true;
      }
    }
    if (stopped) {
      partial_ = true;
      const std::size_t left = adds + updates_left;
      skipped_ += static_cast<std::int64_t>(left);
      warn(std::to_string(left) + " event(s) were not imported; importing again once the cause is "
                                  "mended brings them in, each once");
    }
    // Entries of adds that did not happen are dropped from the state.
    std::vector<StateEntry> kept;
    for (StateEntry& entry : state_.entries)
      if (!entry.uid.empty()) kept.push_back(std::move(entry));
    state_.entries = std::move(kept);
  }

  // A planned write that did not happen: an add is forgotten, an update keeps
  // the note as it was recorded before.
  void forget(StateEntry& entry, const Step& step) {
    if (step.action == Action::add) {
      entry.uid.clear();
      return;
    }
    entry.status = StateEntry::Status::done;
    entry.note_hash = entry.old_note_hash;
    entry.event_hash = 0;
  }

  int dir_fd_;
  const ToolOptions& options_;
  std::istream& in_;
  std::ostream& out_;
  std::ostream& err_;
  FileLayer* files_;
  std::vector<Event> events_;
  std::set<std::string> seen_;
  std::map<int, YearSlots> slots_;
  ReachableNotes notes_;
  NoteState state_;
  StateFileRun state_file_{dir_fd_};
  std::map<std::string, std::size_t> entry_of_;
  std::vector<Step> steps_;
  bool partial_ = false;
  bool relinked_ = false;
  NoteGroup group_;
  std::int64_t added_ = 0, updated_ = 0, unchanged_ = 0, skipped_ = 0;
};

}  // namespace

int run_import(int dir_fd, const ToolOptions& options, std::istream& in, std::ostream& out,
               std::ostream& err, FileLayer* files) {
  Import import(dir_fd, options, in, out, err, files);
  return import.run();
}
