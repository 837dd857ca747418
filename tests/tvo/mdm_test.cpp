// Containers of nested records, read through a producer of the tests' own and through the registry's.
#include "tvo/mdm.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cdr_test_support.h"
#include "tvo/errors.h"

namespace tvo {
namespace {

using testing::norm;
using testing::Reader;
using testing::Writer;

// Calls of produce so far, shared by all tests in this program, so a test that looks at it sets it
// to 0 first.
int g_produced = 0;

// Declared ahead because Bag and Crate pass it to their readers, while its body needs all three
// classes complete.
std::unique_ptr<Object> produce(const std::string& key);

// A ulong of every version and a string from version 50 on; notes the version it was read in.
class Item final : public Record<Item> {
 public:
  static std::string Class_Name() { return "item"; }
  // n has no initializer of its own, so each constructor has to go through clear before the item
  // is used.
  Item() { clear(); }
  explicit Item(std::uint32_t n_, std::string s_ = "") : Item() {
    n = n_;
    s = std::move(s_);
  }
  std::uint32_t n;
  std::string s;
  // Empty for an item that was built and not read, which lets a test tell the two apart.
  std::optional<std::uint32_t> read_in;
  void clear() override {
    n = 0;
    s.clear();
    read_in.reset();
  }
  void derived_demarshal(InputCDR& icdr, std::uint32_t class_version) override {
    read_in = class_version;
    n = icdr.read_ulong();
    // In older streams the text is absent and s stays as clear left it.
    if (class_version >= 50) s = icdr.read_string();
  }
  void derived_marshal(OutputCDR& ocdr) const override {
    // Writing knows no version: the text is always included, even when empty. Bytes written here
    // and read below version 50 therefore leave the text unread, and only the byte count around
    // the item gets the reader past it.
    ocdr.write_ulong(n);
    ocdr.write_string(s);
  }
};

// A vector of items and a field after it.
class Bag final : public Record<Bag> {
 public:
  static std::string Class_Name() { return "bag"; }
  Bag() { clear(); }
  ObjectVector<Item> items;
  std::uint32_t after;
  void clear() override {
    items.clear();
    after = 0;
  }
  void derived_demarshal(InputCDR& icdr, std::uint32_t class_version) override {
    // The items are read at the bag's own version, as they store none themselves.
    items = read_vector_of_object<Item>(icdr, Item::Class_Name(), class_version, std::nullopt, &produce);
    // Comes out right only if the items' reader stopped exactly at the end of the last one.
    after = icdr.read_ulong();
  }
  void derived_marshal(OutputCDR& ocdr) const override {
    write_vector_of_object(ocdr, items);
    ocdr.write_ulong(after);
  }
};

// Bags by name: records that hold containers of records.
class Crate final : public Record<Crate> {
 public:
  static std::string Class_Name() { return "crate"; }
  Crate() { clear(); }
  ObjectMap<std::string, Bag> bags;
  void clear() override { bags.clear(); }
  void derived_demarshal(InputCDR& icdr, std::uint32_t class_version) override {
    // Hands the version one level further down; the bag passes it on to its items.
    bags = read_map_string_to_object<Bag>(icdr, Bag::Class_Name(), class_version, &produce);
  }
  void derived_marshal(OutputCDR& ocdr) const override { write_map_string_to_object(ocdr, bags); }
};

std::unique_ptr<Object> produce(const std::string& key) {
  // Counted before the key is looked at, so a refused key counts as well.
  ++g_produced;
  if (key == Item::Class_Name()) return std::make_unique<Item>();
  if (key == Bag::Class_Name()) return std::make_unique<Bag>();
  if (key == Crate::Class_Name()) return std::make_unique<Crate>();
  // The same wording as the registry's producer uses, so the tests can expect one message from
  // both.
  throw ValueError(fmt::format("Unknown class in _produce(): {}", key));
}

ObjectVector<Item> items(std::initializer_list<std::uint32_t> ns) {
  ObjectVector<Item> out;
  for (auto n : ns) out.push_back(std::make_unique<Item>(n));
  return out;
}

template <class K>
std::vector<K> keys_of(const ObjectMap<K, Item>& m) {
  std::vector<K> out;
  // Keys come in the map's own iteration order, which is what the tests on order look at.
  for (const auto& [k, v] : m) out.push_back(k);
  return out;
}

std::string what_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  // A call that does not throw yields this text, so the comparison fails with a readable message.
  return "(no error)";
}

// ---- vectors ----------------------------------------------------------------------------------------

TEST(VectorOfObject, EmptyWrittenAndRead) {
  Writer w;
  write_vector_of_object(w.cdr, ObjectVector<Item>{});
  EXPECT_EQ(w.hex(), norm("00 00 00 00"));
  Writer none;
  // With false the count is left out, and for no elements nothing at all is written.
  write_vector_of_object(none.cdr, ObjectVector<Item>{}, false);
  EXPECT_EQ(none.hex(), "");

  g_produced = 0;
  Reader r(w.bytes());
  EXPECT_TRUE(read_vector_of_object<Item>(r.cdr, "item", 57, std::nullopt, &produce).empty());
  EXPECT_EQ(r.cdr.rd_ptr, 4u);
  // With nothing to read, the producer is not called even once.
  EXPECT_EQ(g_produced, 0);
}

TEST(VectorOfObject, GivenLengthReadsNoCount) {
  // The 1 in the stream would be taken for a count if one were read. The read pointer staying at 0
  // shows that a given length, even 0, replaces it.
  Reader zero("01 00 00 00");
  EXPECT_TRUE(read_vector_of_object<Item>(zero.cdr, "item", 57, 0, &produce).empty());
  EXPECT_EQ(zero.cdr.rd_ptr, 0u);

  // At version 42 each element is a byte count of 4 and its n; the text is still missing there.
  Reader two("04 00 00 00 07 00 00 00 04 00 00 00 08 00 00 00");
  const auto v = read_vector_of_object<Item>(two.cdr, "item", 42, 2, &produce);
  ASSERT_EQ(v.size(), 2u);
  EXPECT_EQ(v[0]->n, 7u);
  EXPECT_EQ(v[1]->n, 8u);
}

TEST(VectorOfObject, WrittenInItsOrderWithAByteCountEach) {
  ObjectVector<Item> v;
  v.push_back(std::make_unique<Item>(2, "x"));
  v.push_back(std::make_unique<Item>(1, "yz"));
  Writer w;
  w.cdr.write_boolean(true);
  write_vector_of_object(w.cdr, v);
  // The count 9 is made up of 4 bytes for n, 4 for the text's length and 1 for x. The three bytes
  // of alignment after it belong to the next number and are not counted in either record.
  EXPECT_EQ(w.hex(), norm("01 00 00 00"              // boolean, alignment
                          "02 00 00 00"              // count
                          "09 00 00 00"              // byte count
                          "02 00 00 00 01 00 00 00 78"  // 2, x
                          "00 00 00"                 // alignment
                          "0A 00 00 00"              // byte count
                          "01 00 00 00 02 00 00 00 79 7A"));  // 1, yz

  Writer bare;
  write_vector_of_object(bare.cdr, v, false);
  EXPECT_EQ(bare.hex(), norm("09 00 00 00 02 00 00 00 01 00 00 00 78 000000 0A 00 00 00 01 00 00 00 02 00 00 00 79 7A"));

  Reader r(w.bytes());
  // Alignment is measured from the start of the stream, so the boolean has to be read first to
  // bring the pointer to where the writer had it.
  r.cdr.read_boolean();
  const auto back = read_vector_of_object<Item>(r.cdr, "item", 57, std::nullopt, &produce);
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0]->n, 2u);
  EXPECT_EQ(back[0]->s, "x");
  EXPECT_EQ(back[1]->s, "yz");
  EXPECT_EQ(r.stream.remaining(), 0u);
}

TEST(VectorOfObject, ClassVersion41Against42) {
  // Below 42 the elements carry no byte count.
  Reader old("02 00 00 00 01 00 00 00 02 00 00 00");
  const auto v41 = read_vector_of_object<Item>(old.cdr, "item", 41, std::nullopt, &produce);
  ASSERT_EQ(v41.size(), 2u);
  EXPECT_EQ(v41[1]->n, 2u);
  // The version reaches the element although nothing in the stream states it.
  EXPECT_EQ(v41[0]->read_in, 41u);
  EXPECT_EQ(old.stream.remaining(), 0u);

  // From 42 each element starts with one, and what its reader leaves unread is skipped.
  Reader counted("02 00 00 00"
                 "08 00 00 00 01 00 00 00 EE EE EE EE"  // a field this reader does not know
                 "04 00 00 00 02 00 00 00");
  const auto v42 = read_vector_of_object<Item>(counted.cdr, "item", 42, std::nullopt, &produce);
  ASSERT_EQ(v42.size(), 2u);
  EXPECT_EQ(v42[0]->n, 1u);
  EXPECT_EQ(v42[1]->n, 2u);
  // The second element was found in the right place only because the four unknown bytes of the
  // first were skipped.
  EXPECT_EQ(v42[1]->read_in, 42u);
  EXPECT_EQ(counted.stream.remaining(), 0u);
}

TEST(VectorOfObject, ElementsKeepTheBaseFieldsTheyWereProducedWith) {
  // The base fields get values that a fresh item would not have. None of them is in the nested
  // bytes, so they must not reappear after reading.
  Item stored(3);
  stored.tmstmp = MINDATE;
  stored.source_filepath = "elsewhere";
  stored.tcp_trace = {"t"};
  ObjectVector<Item> v;
  v.push_back(std::make_unique<Item>(std::move(stored)));
  Writer w;
  write_vector_of_object(w.cdr, v);
  // Taken before reading: an element gets its time stamp when it is produced, so it cannot be
  // earlier than this.
  const DateTime before = DateTime::now();
  Reader r(w.bytes());
  const auto back = read_vector_of_object<Item>(r.cdr, "item", 57, std::nullopt, &produce);
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0]->n, 3u);
  EXPECT_GE(back[0]->tmstmp, before);
  EXPECT_EQ(back[0]->source_filepath, std::nullopt);
  EXPECT_TRUE(back[0]->tcp_trace.empty());
  EXPECT_EQ(back[0]->source_class_version, std::nullopt);
}

TEST(VectorOfObject, ElementFailureReachesTheCaller) {
  // The first of two elements has n 1 and a text that claims 5 bytes where a single one is left.
  Reader r("02 00 00 00 08 00 00 00 01 00 00 00 05 00 00 00 61");
  EXPECT_THROW(read_vector_of_object<Item>(r.cdr, "item", 57, std::nullopt, &produce), ReadError);
  EXPECT_EQ(r.stream.remaining(), 0u);
}

TEST(VectorOfObject, ProducerOfAnotherClassIsRefused) {
  Reader r("01 00 00 00 04 00 00 00 00 00 00 00");
  // The producer does know this key and makes a Bag. The refusal comes from the reader, because a
  // Bag is not an Item, and it uses the producer's wording.
  EXPECT_EQ(what_of([&] { read_vector_of_object<Item>(r.cdr, "bag", 57, std::nullopt, &produce); }),
            "Unknown class in _produce(): bag");
}

TEST(VectorOfObject, AsPlainObjects) {
  Reader r("01 00 00 00 04 00 00 00 05 00 00 00");
  // Without a type argument the elements stay plain objects, and the key alone decides their
  // class.
  const ObjectVector<Object> v = read_vector_of_object(r.cdr, "item", 42, std::nullopt, &produce);
  ASSERT_EQ(v.size(), 1u);
  EXPECT_EQ(v[0]->class_name(), "item");
  Writer w;
  write_vector_of_object(w.cdr, v);
  // Read at 42 without a text, the item is written with an empty one, so its byte count grows from
  // 4 to 8.
  EXPECT_EQ(w.hex(), norm("01 00 00 00 08 00 00 00 05 00 00 00 00 00 00 00"));
}

// ---- maps -------------------------------------------------------------------------------------------

TEST(MapOfObject, ULongKeysWrittenAscending) {
  ObjectMap<std::uint32_t, Item> m;
  // Inserted in falling order, so the ascending output must come from the writer. The order is
  // numeric: as text, 10 would stand before 9.
  m.insert_or_assign(10, std::make_unique<Item>(100));
  m.insert_or_assign(9, std::make_unique<Item>(90));
  Writer w;
  write_map_ulong_to_object(w.cdr, m);
  EXPECT_EQ(w.hex(), norm("02 00 00 00"                            // count
                          "09 00 00 00"                            // key 9
                          "08 00 00 00 5A 00 00 00 00 00 00 00"    // its record: 90, empty text
                          "0A 00 00 00"                            // key 10
                          "08 00 00 00 64 00 00 00 00 00 00 00"));  // 100
  Writer empty;
  write_map_ulong_to_object(empty.cdr, ObjectMap<std::uint32_t, Item>{});
  EXPECT_EQ(empty.hex(), norm("00 00 00 00"));
}

TEST(MapOfObject, StringKeysWrittenByTheirBytes) {
  ObjectMap<std::string, Item> m;
  // Digits precede capitals and capitals precede small letters by byte value, and 10 comes before
  // 9 because its first byte is smaller.
  for (const char* k : {"b", "B", "a", "9", "10"}) m.insert_or_assign(k, std::make_unique<Item>(1));
  Writer w;
  write_map_string_to_object(w.cdr, m);
  Reader r(w.bytes());
  const auto back = read_map_string_to_object<Item>(r.cdr, "item", 57, &produce);
  // Reading keeps the order of the stream, so these keys show the order in which they were
  // written.
  EXPECT_EQ(keys_of(back), (std::vector<std::string>{"10", "9", "B", "a", "b"}));
}

TEST(MapOfObject, RecordFollowsTheStringKeyAfterAlignment) {
  ObjectMap<std::string, Item> m;
  m.insert_or_assign("B", std::make_unique<Item>(7));
  Writer w;
  write_map_string_to_object(w.cdr, m);
  EXPECT_EQ(w.hex(), norm("01 00 00 00"      // count
                          "01 00 00 00 42"   // key B
                          "00 00 00"         // alignment before the byte count
                          "08 00 00 00"      // byte count
                          "07 00 00 00 00 00 00 00"));
}

TEST(MapOfObject, RepeatedKeyReplacesInItsFirstPlace) {
  Reader r("03 00 00 00"
           "05 00 00 00 04 00 00 00 01 00 00 00"   // 5 -> 1
           "03 00 00 00 04 00 00 00 02 00 00 00"   // 3 -> 2
           "05 00 00 00 04 00 00 00 03 00 00 00"); // 5 -> 3
  g_produced = 0;
  const auto m = read_map_ulong_to_object<Item>(r.cdr, "item", 42, &produce);
  // The record under the repeated key is produced and read in full before it replaces the earlier
  // one: three calls for two entries.
  EXPECT_EQ(g_produced, 3);
  // Key 5 keeps its first place although its value is now the one that came last.
  EXPECT_EQ(keys_of(m), (std::vector<std::uint32_t>{5, 3}));
  EXPECT_EQ(m.at(5)->n, 3u);
  EXPECT_EQ(m.at(3)->n, 2u);

  Writer w;
  write_map_ulong_to_object(w.cdr, m);
  Reader again(w.bytes());
  // Writing sorts, so the order kept from the first stream is gone after one round trip.
  EXPECT_EQ(keys_of(read_map_ulong_to_object<Item>(again.cdr, "item", 57, &produce)),
            (std::vector<std::uint32_t>{3, 5}));

  // The same rule for string keys; 6B is k, followed by three bytes of alignment.
  Reader s("02 00 00 00"
           "01 00 00 00 6B 000000 04 00 00 00 01 00 00 00"
           "01 00 00 00 6B 000000 04 00 00 00 02 00 00 00");
  const auto sm = read_map_string_to_object<Item>(s.cdr, "item", 42, &produce);
  ASSERT_EQ(sm.size(), 1u);
  EXPECT_EQ(sm.at("k")->n, 2u);
}

TEST(MapOfObject, StreamOrderKept) {
  // Written by hand with b before a, since the writer would have sorted them.
  Reader r("02 00 00 00 01 00 00 00 62 000000 04 00 00 00 01 00 00 00 01 00 00 00 61 000000 04 00 00 00 02 00 00 00");
  const auto m = read_map_string_to_object<Item>(r.cdr, "item", 42, &produce);
  EXPECT_EQ(keys_of(m), (std::vector<std::string>{"b", "a"}));
}

// ---- the registry's producer ------------------------------------------------------------------------

TEST(RegistryProducer, UnknownClassWithCountZeroPassesUnnoticed) {
  Reader v("00 00 00 00");
  // The class name is looked up only when an element is due, so an unknown one does no harm while
  // the count is 0.
  EXPECT_TRUE(read_vector_of_object(v.cdr, "nope", 57).empty());
  Reader u("00 00 00 00");
  EXPECT_TRUE(read_map_ulong_to_object(u.cdr, "nope", 57).empty());
  Reader s("00 00 00 00");
  EXPECT_TRUE(read_map_string_to_object(s.cdr, "nope", 57).empty());
  Reader given("00 00 00 00");
  EXPECT_TRUE(read_vector_of_object(given.cdr, "nope", 57, 0).empty());
}

TEST(RegistryProducer, UnknownClassWithCountOneFails) {
  Reader v("01 00 00 00 04 00 00 00 01 00 00 00");
  EXPECT_EQ(what_of([&] { read_vector_of_object(v.cdr, "nope", 57); }), "Unknown class in _produce(): nope");
  // Only the count has been taken: the producer fails before the element's byte count is read.
  EXPECT_EQ(v.cdr.rd_ptr, 4u);

  // For a map, after its first key has been read.
  Reader u("01 00 00 00 07 00 00 00 04 00 00 00 01 00 00 00");
  EXPECT_EQ(what_of([&] { read_map_ulong_to_object(u.cdr, "nope", 57); }), "Unknown class in _produce(): nope");
  // Four bytes of count and four of key.
  EXPECT_EQ(u.cdr.rd_ptr, 8u);

  Reader s("01 00 00 00 01 00 00 00 6B 000000 04 00 00 00 01 00 00 00");
  EXPECT_THROW(read_map_string_to_object(s.cdr, "nope", 57), ValueError);
  // Four bytes of count, four of the key's length and one of its text. The alignment that follows
  // is left, as it is skipped only with the next number.
  EXPECT_EQ(s.cdr.rd_ptr, 9u);

  EXPECT_EQ(what_of([] { _produce("Item"); }), "Unknown class in _produce(): Item");
}

// ---- depth ------------------------------------------------------------------------------------------

TEST(NestedContainers, OneClassVersionThroughout) {
  Crate c;
  // Inserted in this order, but the writer sorts keys, which is why the first entry read back is
  // the other one.
  for (const char* name : {"second", "first"}) {
    auto bag = std::make_unique<Bag>();
    bag->items = items({1, 2, 3});
    bag->after = 99;
    c.bags.insert_or_assign(name, std::move(bag));
  }
  const Bytes blob = c.write_blob(true);
  auto back = Crate::from_blob(blob);
  ASSERT_EQ(back->bags.size(), 2u);
  EXPECT_EQ(back->bags.begin()->first, "first");
  const Bag& b = *back->bags.at("second");
  ASSERT_EQ(b.items.size(), 3u);
  EXPECT_EQ(b.items[2]->n, 3u);
  // The blob states its version, and that number is passed through crate and bag down to the item.
  EXPECT_EQ(b.items[2]->read_in, 57u);
  EXPECT_EQ(b.after, 99u);

  // Read at 45, every nested record at every depth gets 45.
  Writer w;
  c.marshal(w.cdr);
  Reader r(w.bytes());
  Crate at45;
  // 45 lies between two thresholds: nested records have byte counts, from 42, but items have no
  // text yet, before 50. Each item thus leaves the 4 bytes of its empty text unread, and its byte
  // count of 8 carries the reader over them.
  at45.demarshal(r.cdr, 45);
  for (const auto& [name, bag] : at45.bags)
    for (const auto& item : bag->items) EXPECT_EQ(item->read_in, 45u) << name;
  // Nothing is left over, although every one of the six items had unread bytes.
  EXPECT_EQ(r.stream.remaining(), 0u);
}

}  // namespace
}  // namespace tvo
