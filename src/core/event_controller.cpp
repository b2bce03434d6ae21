/*
 * Keeps the subscriptions of an event bus: each event name has one listener list and one signature
 * its listeners must share. Add and Remove change that list and, beside it, a flat vector of
 * records telling which target and method listens to which event. The sweeps for destroyed targets
 * or for a given address walk a copy of those records and hand each hit to Remove. Names sit in a
 * hash table whose entries do not move while the bus lives, and a stored last state outlasts the
 * listeners.
 */
#include "core/event_controller.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "platform/engine/engine_local.h"
#include "platform/engine/log.h"

namespace core {

using platform::engine::Log;

namespace {

// The raw address lets the address sweeps match a target by comparing pointers alone.
struct Record {
  const void* address;
  const detail::Method* method;
  WeakDelegate record;
};

// Event names to their entries. A raise looks its name up every time, so a
// name is read in two words (overlapping when it is short), the table is a
// power of two probed in a line, and a slot holds those words itself: names
// of up to 16 bytes are told apart without leaving the slot. Names are a
// fixed vocabulary: an entry, once made, stays (without listeners it is
// skipped as if absent).
class NameTable {
 public:
  // The probe ends at an empty slot, and one always exists because Get keeps the table at most
  // half full.
  [[gnu::always_inline]] detail::Entry* Find(std::string_view name) const noexcept {
    if (slots_.empty()) return nullptr;
    const Key key = KeyOf(name);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = Hash(key) & mask;; i = (i + 1) & mask) {
      const Slot& slot = slots_[i];
      if (slot.named == nullptr) return nullptr;
      // Two names longer than 16 bytes can have equal keys, so only those need the full
      // comparison.
      if (slot.key == key && (key.size <= 16 || slot.named->name == name)) return &slot.named->entry;
    }
  }

  detail::Entry& Get(std::string_view name) {
    if (detail::Entry* entry = Find(name)) return *entry;
    // Keeps half the slots free. The first name makes 64 slots; the 32nd still fits, as 32 * 2 is
    // not above 64, and the 33rd doubles the table to 128.
    if ((named_.size() + 1) * 2 > slots_.size()) Grow();
    // Allocated singly, so slots and callers can keep pointers to an entry while the vector grows.
    named_.push_back(std::make_unique<Named>(name));
    Place(named_.back().get());
    return named_.back()->entry;
  }

  template <class F>
  void ForEach(F&& f) {
    for (const auto& n : named_) f(n->entry);
  }

 private:
  struct Named {
    explicit Named(std::string_view n) : name(n) {}
    std::string name;
    detail::Entry entry;
  };
  // Up to 16 bytes these are the whole name; longer names add a word from
  // the middle to `first`.
  struct Key {
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    std::uint64_t size = 0;
    bool operator==(const Key&) const = default;
  };
  struct Slot {
    Key key;
    Named* named = nullptr;
  };

  // Copies n bytes, at most 8, from any alignment; the remaining bytes stay zero.
  static std::uint64_t Word(const char* p, std::size_t n) {
    std::uint64_t w = 0;
    std::memcpy(&w, p, n);
    return w;
  }
  // Reads the name as its first and last words, which overlap when it is short: 11 bytes give
  // bytes 0-7 and 3-10, and 5 bytes give 0-3 and 1-4. Up to 3 bytes are picked singly. The size
  // keeps names of different lengths apart. At 20 bytes, the middle word mixed into the first
  // covers bytes 6-13.
  static Key KeyOf(std::string_view s) noexcept {
    const std::size_t n = s.size();
    const char* p = s.data();
    Key key;
    key.size = n;
    if (n >= 8) {
      key.first = Word(p, 8);
      key.last = Word(p + n - 8, 8);
      if (n > 16) key.first ^= Word(p + n / 2 - 4, 8) * 0x9E3779B97F4A7C15ull;
    } else if (n >= 4) {
      key.first = Word(p, 4);
      key.last = Word(p + n - 4, 4);
    } else if (n > 0) {
      key.first = static_cast<unsigned char>(p[0]) | static_cast<unsigned>(static_cast<unsigned char>(p[n / 2])) << 8;
      key.last = static_cast<unsigned char>(p[n - 1]);
    }
    return key;
  }
  static std::uint64_t Hash(const Key& key) noexcept {
    const std::uint64_t h = (key.first * 0xBF58476D1CE4E5B9ull) ^ (key.last * 0x94D049BB133111EBull) ^ key.size;
    // The mask uses only the low bits, so the high ones are folded into them.
    return h ^ (h >> 31);
  }

  void Place(Named* named) {
    const Key key = KeyOf(named->name);
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = Hash(key) & mask;
    while (slots_[i].named != nullptr) i = (i + 1) & mask;
    slots_[i] = {key, named};
  }
  void Grow() {
    // Slot positions depend on the table size, so every name is placed anew; the entries
    // themselves stay where they are.
    slots_.assign(slots_.empty() ? 64 : slots_.size() * 2, Slot{});
    for (const auto& n : named_) Place(n.get());
  }

  std::vector<std::unique_ptr<Named>> named_;
  std::vector<Slot> slots_;
};

struct Bus {
  NameTable events;
  // One record per listener, in the order they were first written.
  std::vector<Record> records;
};

// One bus per engine: clients of one race in one process hear only their own.
// Every raise reads it.
Bus& TheBus() {
  static platform::engine::EngineLocal<Bus> bus;
  return bus.Cached();
}

std::string Join(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += separator;
    out += parts[i];
  }
  return out;
}

bool SameListener(const Record& r, const detail::Listener& listener) {
  return r.method == listener.method && r.record.Target.Identical(listener.target);
}

void WriteRecord(std::string_view eventMessage, const detail::Listener& listener) {
  Bus& bus = TheBus();
  // The target's text is saved now, because CheckMonoSubscribers reports it after the target has
  // been destroyed.
  WeakDelegate record{listener.target, std::string(eventMessage), listener.target.ToString()};
  for (Record& r : bus.records) {
    if (SameListener(r, listener)) {
      // A known listener keeps its place in the order, and its record now names the latest event.
      r.record = std::move(record);
      return;
    }
  }
  bus.records.push_back({listener.target.Address(), listener.method, std::move(record)});
}

void EraseRecord(const detail::Listener& listener) {
  auto& records = TheBus().records;
  for (auto it = records.begin(); it != records.end(); ++it) {
    if (SameListener(*it, listener)) {
      records.erase(it);
      return;
    }
  }
}

detail::Listener ListenerOf(const Record& r) {
  detail::Listener l;
  l.method = r.method;
  l.target = r.record.Target;
  return l;
}

std::string ListMethod(const detail::Entry& entry) {
  // A combined list reports the method of its last listener.
  return entry.list.Items().back().method->ToString();
}

}  // namespace

std::string ListenerTarget::ToString() const {
  if (engine_) return platform::engine::Object::ToString(object_.Get());
  return address_ ? typeName_ : "null";
}

namespace detail {

std::string Method::ToString() const {
  return "void " + name + "(" + Join(signature->types(), ", ") + ")";
}

// For "F = &Foo::OnX;" the text between the marker and the semicolon is taken, the ampersand is
// dropped, and the cut lands at 5, just after "Foo::", leaving "OnX". Without the marker the whole
// text is returned.
std::string FunctionNameFromSignature(std::string_view pretty) {
  // "... [with auto F = &Foo::OnX; ...]" (gcc) or "... [F = &Foo::OnX]" (clang).
  std::size_t start = pretty.find("F = ");
  if (start == std::string_view::npos) return std::string(pretty);
  start += 4;
  std::size_t end = pretty.find_first_of(";]", start);
  std::string_view name = pretty.substr(start, end == std::string_view::npos ? end : end - start);
  if (!name.empty() && name.front() == '&') name.remove_prefix(1);
  // Drop the class and namespaces, but not a "::" inside template arguments.
  int depth = 0;
  std::size_t cut = 0;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] == '<') ++depth;
    else if (name[i] == '>') --depth;
    else if (depth == 0 && name[i] == ':' && i + 1 < name.size() && name[i + 1] == ':') cut = i + 2;
  }
  return std::string(name.substr(cut));
}

}  // namespace detail

// An entry whose listeners have all left counts as absent.
detail::Entry* EventController::Find(std::string_view eventMessage) {
  detail::Entry* entry = TheBus().events.Find(eventMessage);
  return entry != nullptr && entry->list ? entry : nullptr;
}

// Returns true when the listener is on the list afterwards, including when it was there already,
// and false when its signature differs from the one in force.
bool EventController::Add(std::string_view eventMessage, detail::Listener listener) {
  Bus& bus = TheBus();
  detail::Entry& entry = bus.events.Get(eventMessage);

  if (!entry.list) {
    entry.signature = listener.method->signature;
    // Comes before the next line, which moves the listener away.
    WriteRecord(eventMessage, listener);
    entry.list = detail::ListenerList({std::move(listener)});
    return true;
  }
  // A dead target's listeners are gone, whatever lives at its address now.
  if (std::any_of(entry.list.Items().begin(), entry.list.Items().end(),
                  [](const detail::Listener& l) { return l.target.Destroyed(); })) {
    std::vector<detail::Listener> live;
    for (const detail::Listener& l : entry.list.Items())
      if (!l.target.Destroyed()) live.push_back(l);
    std::erase_if(bus.records, [&](const Record& r) {
      return r.record.Target.Destroyed() && r.record.EventMessage == eventMessage;
    });
    // With no survivor the event starts afresh, so the newcomer's signature replaces the old one
    // instead of being compared with it.
    if (live.empty()) {
      entry.list = detail::ListenerList();
      entry.signature = listener.method->signature;
      WriteRecord(eventMessage, listener);
      entry.list = detail::ListenerList({std::move(listener)});
      return true;
    }
    entry.list = detail::ListenerList(std::move(live));
  }
  for (const detail::Listener& l : entry.list.Items()) {
    if (l.SameAs(listener.target, listener.method)) {
      Log::Error(listener.target.ToString() + " - " + listener.method->name + " Already exist");
      return true;
    }
  }
  // The record is written before the signature is known to fit, as the
  // sweep expects one record per listener ever offered.
  WriteRecord(eventMessage, listener);
  if (entry.signature != listener.method->signature) {
    Log::Error("Subscribe! Signatures do not match: new - " + listener.method->ToString() +
               " <> old - " + ListMethod(entry));
    return false;
  }
  // A new list is built and assigned instead of editing the old one, as Remove does too.
  std::vector<detail::Listener> items = entry.list.Items();
  items.push_back(std::move(listener));
  entry.list = detail::ListenerList(std::move(items));
  return true;
}

void EventController::Remove(std::string_view eventMessage, const detail::Listener& listener) {
  detail::Entry* listed = Find(eventMessage);
  if (listed == nullptr) return;
  detail::Entry& entry = *listed;

  // Done before the checks below, so the record goes even if the signature differs or the list
  // does not hold this listener.
  EraseRecord(listener);
  if (entry.signature != listener.method->signature) {
    Log::Error("Remove! Signatures do not match: new - " + listener.method->ToString() + " <> old - " +
               ListMethod(entry));
    return;
  }
  const std::vector<detail::Listener>& current = entry.list.Items();
  std::size_t found = current.size();
  // Counts down safely with an unsigned index: three listeners are tried as 2, 1, 0.
  for (std::size_t i = current.size(); i-- > 0;) {
    if (current[i].SameAs(listener.target, listener.method)) {
      found = i;
      break;
    }
  }
  if (found == current.size()) return;
  if (current.size() == 1) {
    entry.list = detail::ListenerList();
    // With the signature cleared, the next subscriber may bring a different one.
    entry.signature = nullptr;
    return;
  }
  std::vector<detail::Listener> items;
  items.reserve(current.size() - 1);
  for (std::size_t i = 0; i < current.size(); ++i)
    if (i != found) items.push_back(current[i]);
  entry.list = detail::ListenerList(std::move(items));
}

void EventController::Replay(std::string_view eventMessage, const detail::Listener& listener,
                             const State& state) {
  if (listener.target.Destroyed()) return;
  try {
    // A false result means the stored arguments do not fit the method, which is logged below. An
    // exception is logged and goes no further, so the caller is not interrupted.
    if (listener.method->signature->replay(listener, state)) return;
  } catch (const std::exception& error) {
    LogError(&error);
    return;
  } catch (...) {
    LogError(nullptr);
    return;
  }
  std::vector<std::string> stored;
  for (const std::any* a : {&state.Arg1, &state.Arg2, &state.Arg3, &state.Arg4, &state.Arg5})
    if (a->has_value()) stored.push_back(platform::engine::ClassName(a->type()));
  Log::Error("Invoke! Signatures do not match: incoming - " + Join(stored, " ") + " <> source - " +
             listener.method->ToString() + " (" + std::string(eventMessage) + ")");
}

void EventController::LogMismatch(const detail::Entry& entry, const std::vector<std::string>& incoming) {
  if (incoming.empty()) {
    Log::Error("Invoke! Signatures do not match: " + ListMethod(entry));
    return;
  }
  const char* label = incoming.size() == 5 ? " <> old - " : " <> source - ";
  Log::Error("Invoke! Signatures do not match: incoming - " + Join(incoming, " ") + label +
             ListMethod(entry));
}

void EventController::LogError(const std::exception* error) {
  // std::exception is polymorphic, so typeid on the object names the class actually thrown.
  if (error) Log::Error(platform::engine::ClassName(typeid(*error)) + ": " + error->what());
  else Log::Error("Unknown exception");
}

void EventController::RemoveAll() {
  Bus& bus = TheBus();
  // The entries and their last states remain, so GetState still answers afterwards.
  bus.events.ForEach([](detail::Entry& entry) {
    entry.list = detail::ListenerList();
    entry.signature = nullptr;
  });
  bus.records.clear();
}

void EventController::CheckMonoSubscribers() {
  // Remove erases from the live records, which would invalidate a loop over them.
  const std::vector<Record> snapshot = TheBus().records;
  for (const Record& r : snapshot) {
    if (!r.record.Target.Destroyed()) continue;
    Log::Error("Unsubscribed Method - " + r.method->ToString() + ", Object - " + r.record.ObjectName);
    Remove(r.record.EventMessage, ListenerOf(r));
  }
}

void EventController::CheckSubscriberAt(const void* address) {
  if (!address) return;
  const std::vector<Record> snapshot = TheBus().records;
  for (const Record& r : snapshot) {
    if (r.address != address) continue;
    Log::Error("Unsubscribed method " + r.method->ToString() + " - " + r.record.Target.ToString());
    Remove(r.record.EventMessage, ListenerOf(r));
    // Stops after the first match, whereas RemoveSubscriptionsOf goes on through the remaining
    // records.
    return;
  }
}

void EventController::RemoveSubscriptionsOf(const void* address) {
  if (!address) return;
  const std::vector<Record> snapshot = TheBus().records;
  for (const Record& r : snapshot) {
    if (r.address != address) continue;
    Log::Error("Unsubscribed method " + r.method->ToString() + " - " + r.record.Target.ToString());
    Remove(r.record.EventMessage, ListenerOf(r));
  }
}

const State* EventController::GetState(std::string_view eventMessage) {
  // Asks the table directly, so the state is found even when the event has no listeners.
  detail::Entry* entry = TheBus().events.Find(eventMessage);
  if (entry == nullptr || !entry->hasState) return nullptr;
  // The last arguments are boxed only on request. The returned pointer refers to storage inside
  // the entry, which the next call for the same event fills again, so copy the state to keep it.
  entry->last.Box(entry->state);
  return &entry->state;
}

std::size_t EventController::ListenerCount(std::string_view eventMessage) {
  const detail::Entry* entry = Find(eventMessage);
  return entry ? entry->list.Items().size() : 0;
}

std::vector<WeakDelegate> EventController::WeakDelegates() {
  std::vector<WeakDelegate> out;
  for (const Record& r : TheBus().records) out.push_back(r.record);
  return out;
}

}  // namespace core
