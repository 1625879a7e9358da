// Track-cancel objects and step progressors, and the recording progressor
// that lets tests see what a long operation reported.
#include "test_util.h"

namespace orvane::system {
namespace {

using namespace testing;
using com::Bstr;
using com::ComPtr;

// Checks the cancel flag, the clamping of steps and the recorded event log through the public COM
// interfaces. Objects are created by class ID, and this helper reads a recording progressor's
// whole log as UTF-8 so a test can compare it with one expected list. It needs the recording kind,
// because the plain one does not answer the interface it asks for.
std::vector<std::string> events_of(IStepProgressor* p) {
  auto rec = ComPtr<IStepProgressor>(p).as<IRecordingProgressor>();
  std::vector<std::string> out;
  LONG n = 0;
  EXPECT_HR(S_OK, rec->get_EventCount(&n));
  for (LONG i = 0; i < n; ++i) {
    Bstr e;
    EXPECT_HR(S_OK, rec->GetEvent(i, e.put()));
    out.push_back(e.utf8());
  }
  return out;
}

TEST(TrackCancel, ContinuesUntilCancelledAndResets) {
  auto tc = create<ITrackCancel>(CLSID_TrackCancel);
  VARIANT_BOOL go = VARIANT_FALSE;
  ASSERT_HR(S_OK, tc->Continue(&go));
  EXPECT_EQ(VARIANT_TRUE, go);
  ASSERT_HR(S_OK, tc->Cancel());
  ASSERT_HR(S_OK, tc->Continue(&go));
  EXPECT_EQ(VARIANT_FALSE, go);
  // Asked a second time without a new Cancel, to show that polling does not clear the flag.
  ASSERT_HR(S_OK, tc->Continue(&go));
  EXPECT_EQ(VARIANT_FALSE, go) << "cancelled stays cancelled";
  ASSERT_HR(S_OK, tc->Reset());
  ASSERT_HR(S_OK, tc->Continue(&go));
  EXPECT_EQ(VARIANT_TRUE, go);

  // A new object has no progressor: the getter succeeds and gives null.
  ComPtr<IProgressor> none;
  ASSERT_HR(S_OK, tc->get_Progressor(none.put()));
  EXPECT_FALSE(none);
  auto step = create<IStepProgressor>(CLSID_StepProgressor);
  ASSERT_HR(S_OK, tc->putref_Progressor(step.get()));
  ComPtr<IProgressor> got;
  ASSERT_HR(S_OK, tc->get_Progressor(got.put()));
  // Compares COM identity, since the two pointers have different interface types.
  EXPECT_TRUE(com::same_object(got.get(), step.get()));
  EXPECT_TRUE(got.as<IStepProgressor>());
  EXPECT_FALSE(got.as<IRecordingProgressor>()) << "only the recording kind records";
}

TEST(StepProgressor, StepsByStepValueWithinTheRange) {
  auto p = create<IStepProgressor>(CLSID_StepProgressor);
  LONG v = -1;
  p->get_MaxRange(&v);
  EXPECT_EQ(100, v);
  p->put_MaxRange(5);
  p->put_StepValue(2);
  // With step 2 and maximum 5 the position goes 0, 2, 4; the third step would reach 6 and is held
  // at 5.
  p->Step();
  p->Step();
  p->get_Position(&v);
  EXPECT_EQ(4, v);
  p->Step();
  p->get_Position(&v);
  EXPECT_EQ(5, v) << "never beyond MaxRange";
  Bstr m;
  p->get_Message(m.put());
  // A message that was never set reads as null, not as an empty text.
  EXPECT_TRUE(m.is_null());
}

TEST(RecordingProgressor, RecordsEveryChangeInOrder) {
  auto p = create<IStepProgressor>(CLSID_RecordingStepProgressor);
  auto tc = create<ITrackCancel>(CLSID_TrackCancel);
  tc->putref_Progressor(p.get());
  ComPtr<IProgressor> through;
  tc->get_Progressor(through.put());
  // Some calls go through the interface obtained from the track-cancel object and others straight
  // to p. The single ordered log proves that both reach the same object.
  through->put_Message(Bstr("Upgrading CKBFile table"));
  through->Show();
  p->put_MinRange(0);
  p->put_MaxRange(3);
  through->Step();
  p->put_Position(3);
  through->Hide();
  const std::vector<std::string> expected = {
      "Message Upgrading CKBFile table", "Show", "MinRange 0", "MaxRange 3", "Step 1", "Position 3", "Hide"};
  EXPECT_EQ(expected, events_of(p.get()));
  Bstr e;
  // Seven events have indexes 0 to 6, so 7 is the first one out of range.
  EXPECT_HR(E_INVALIDARG, p.as<IRecordingProgressor>()->GetEvent(7, e.put()));
  p.as<IRecordingProgressor>()->Clear();
  // Clear empties the log without making the object unusable; the count is simply 0 again.
  EXPECT_TRUE(events_of(p.get()).empty());
}

}  // namespace
}  // namespace orvane::system
