// Connection points: advise, unadvise, firing order and errors, and the
// weak link from a point back to its container.
#include <vector>

#include "orvane/com/com.h"
#include "orvane/com/connection.h"
#include "orvane/com/testing.h"
#include "test_objects.h"

using namespace orvane::com;

namespace {

struct ITestEvents : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("6B0E7A10-0000-4000-8000-00000000E001");
  virtual HRESULT OnEvent(LONG value) = 0;

 protected:
  // Protected and not virtual: code that holds an interface pointer cannot delete through it and
  // has to call Release.
  ~ITestEvents() = default;
};
struct IOtherEvents : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("6B0E7A10-0000-4000-8000-00000000E002");
};

// Records each call in a shared log and answers with a chosen HRESULT.
class Sink final : public ComObject<Sink, ITestEvents> {
 public:
  // The log is kept by reference, so the vector must outlive the sink.
  Sink(int id, std::vector<int>& log, HRESULT answer = S_OK) : id_(id), log_(log), answer_(answer) {}
  HRESULT OnEvent(LONG) override {
    // The id is logged before the callback runs, so the entry is there even if the callback
    // removes this sink. An empty std::function would throw when called, hence the test in the
    // next line.
    log_.push_back(id_);
    if (on_event) on_event();
    return answer_;
  }
  std::function<void()> on_event;

 private:
  int id_;
  std::vector<int>& log_;
  HRESULT answer_;
};

class Source final : public ComObject<Source, IPersist, ConnectionPoints> {
 public:
  static inline int live = 0;
  Source() {
    ++live;
    // The only interface registered, so a search for any other connection point fails.
    add_connection_point(ITestEvents::iid);
  }
  HRESULT GetClassID(CLSID* p) override { return *p = GUID_NULL, S_OK; }
  HRESULT raise(LONG value) {
    // The lambda runs once per connected sink, and the HRESULT it returns decides what fire
    // reports to the caller.
    return fire<ITestEvents>([&](ITestEvents* s) { return s->OnEvent(value); });
  }

 private:
  ~Source() override { --live; }
};

class ConnectionPointTest : public ::testing::Test {
 protected:
  void SetUp() override {
    source = make_object<Source>();
    ComPtr<IConnectionPointContainer> cpc = source.as<IConnectionPointContainer>();
    ASSERT_TRUE(cpc);
    ASSERT_HR(S_OK, cpc->FindConnectionPoint(ITestEvents::iid, point.put()));
  }
  DWORD advise(IUnknown* sink) {
    // A value other than the expected cookies, so a cookie that was never written would show.
    DWORD cookie = 99;
    EXPECT_HR(S_OK, point->Advise(sink, &cookie));
    return cookie;
  }

  // Members are destroyed in reverse order. With the log declared first, it is still there when
  // the point lets go of sinks that refer to it.
  std::vector<int> log;
  ComPtr<Source> source;
  ComPtr<IConnectionPoint> point;
};

}  // namespace

TEST_F(ConnectionPointTest, CookiesAndFiringOrder) {
  std::vector<ComPtr<Sink>> sinks;
  for (int i = 1; i <= 3; ++i) sinks.push_back(make_object<Sink>(i, log));
  EXPECT_EQ(advise(sinks[0]->unknown()), 1u);
  EXPECT_EQ(advise(sinks[1]->unknown()), 2u);
  EXPECT_EQ(advise(sinks[2]->unknown()), 3u);
  EXPECT_HR(S_OK, source->raise(1));
  EXPECT_EQ(log, (std::vector<int>{1, 2, 3}));

  // The second removal finds nothing, because the cookie died with the first. Cookie 0 is refused
  // in the same way.
  EXPECT_HR(S_OK, point->Unadvise(2));
  EXPECT_HR(CONNECT_E_NOCONNECTION, point->Unadvise(2));
  EXPECT_HR(CONNECT_E_NOCONNECTION, point->Unadvise(0));
  EXPECT_EQ(sinks[1]->ref_count(), 1);  // released by Unadvise
  EXPECT_EQ(advise(sinks[1]->unknown()), 4u);  // cookies are not reused
  log.clear();
  source->raise(2);
  // Sink 2 came back under cookie 4 and now stands at the end: firing follows the order of
  // advising, not the sink's own id.
  EXPECT_EQ(log, (std::vector<int>{1, 3, 2}));

  ComPtr<IEnumConnections> e;
  ASSERT_HR(S_OK, point->EnumConnections(e.put()));
  CONNECTDATA cd[4] = {};
  ULONG fetched = 0;
  // Four are asked for and three exist, so the call returns S_FALSE and still fills three entries.
  EXPECT_HR(S_FALSE, e->Next(4, cd, &fetched));
  ASSERT_EQ(fetched, 3u);
  EXPECT_EQ(cd[0].dwCookie, 1u);
  EXPECT_EQ(cd[1].dwCookie, 3u);
  EXPECT_EQ(cd[2].dwCookie, 4u);
  EXPECT_TRUE(same_object(cd[2].pUnk, sinks[1]->unknown()));
  // Each entry came with a reference that the caller has to release.
  for (ULONG i = 0; i < fetched; ++i) cd[i].pUnk->Release();
}

TEST_F(ConnectionPointTest, AllSinksCalledFirstFailureReturned) {
  auto a = make_object<Sink>(1, log, E_FAIL);
  auto b = make_object<Sink>(2, log, E_ABORT);
  auto c = make_object<Sink>(3, log);
  advise(a->unknown()), advise(b->unknown()), advise(c->unknown());
  // Sink 1 answers E_FAIL and sink 2 E_ABORT. The first failure is kept, and sink 3 is called all
  // the same.
  EXPECT_HR(E_FAIL, source->raise(0));
  EXPECT_EQ(log, (std::vector<int>{1, 2, 3}));
}

TEST_F(ConnectionPointTest, SinkMayUnadviseDuringEvent) {
  auto a = make_object<Sink>(1, log);
  auto b = make_object<Sink>(2, log);
  const DWORD ca = advise(a->unknown());
  advise(b->unknown());
  // Sink 1 removes itself while the first event is being delivered. Sink 2 must still get that
  // event, which logs 1, 2; the second event reaches sink 2 alone, which adds another 2.
  a->on_event = [&] { EXPECT_HR(S_OK, point->Unadvise(ca)); };
  source->raise(0);
  source->raise(0);
  EXPECT_EQ(log, (std::vector<int>{1, 2, 2}));
}

TEST_F(ConnectionPointTest, ErrorsAndContainer) {
  ComPtr<drav_test::Counted> stranger = make_object<drav_test::Counted>();
  DWORD cookie = 99;
  // Counted does not implement ITestEvents. The refused call sets the cookie to 0 and keeps no
  // reference, as the count of 1 below shows.
  EXPECT_HR(CONNECT_E_CANNOTCONNECT, point->Advise(stranger->unknown(), &cookie));
  EXPECT_EQ(cookie, 0u);
  EXPECT_HR(E_POINTER, point->Advise(nullptr, &cookie));
  EXPECT_EQ(stranger->ref_count(), 1);

  ComPtr<IConnectionPointContainer> cpc = source.as<IConnectionPointContainer>();
  // A non-null marker that is never called through; the failed search must replace it with null.
  IConnectionPoint* other = reinterpret_cast<IConnectionPoint*>(1);
  EXPECT_HR(CONNECT_E_NOCONNECTION, cpc->FindConnectionPoint(IOtherEvents::iid, &other));
  EXPECT_EQ(other, nullptr);

  IID iid{};
  EXPECT_HR(S_OK, point->GetConnectionInterface(&iid));
  EXPECT_EQ(iid, ITestEvents::iid);
  ComPtr<IConnectionPointContainer> back;
  ASSERT_HR(S_OK, point->GetConnectionPointContainer(back.put()));
  EXPECT_TRUE(same_object(back.get(), source->unknown()));

  ComPtr<IEnumConnectionPoints> points;
  ASSERT_HR(S_OK, cpc->EnumConnectionPoints(points.put()));
  IConnectionPoint* listed[2] = {};
  ULONG fetched = 0;
  EXPECT_HR(S_FALSE, points->Next(2, listed, &fetched));
  ASSERT_EQ(fetched, 1u);
  // The enumerator lists the very object that FindConnectionPoint returned, not a second one for
  // the same interface.
  EXPECT_EQ(listed[0], point.get());
  listed[0]->Release();
}

TEST_F(ConnectionPointTest, NoCycleBetweenContainerPointAndSinks) {
  auto sink = make_object<Sink>(1, log);
  advise(sink->unknown());
  // One reference belongs to this test and one to the point.
  EXPECT_EQ(sink->ref_count(), 2);
  source = nullptr;  // the client still holds the point, not the container
  EXPECT_EQ(Source::live, 0);
  ComPtr<IConnectionPointContainer> back;
  // The point outlives its container, so the way back has to fail cleanly and leave the result
  // empty.
  EXPECT_HR(E_UNEXPECTED, point->GetConnectionPointContainer(back.put()));
  EXPECT_FALSE(back);
  point = nullptr;
  EXPECT_EQ(sink->ref_count(), 1);  // the point released its sink
}
