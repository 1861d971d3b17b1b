// The GOG Galaxy binding against no library and the tests' stand-in library: creation, Init with
// the script's client id and secret, sign-in and retrieval through ProcessData, reads and writes,
// client errors, the listeners' messages and destruction.
#include <gtest/gtest.h>

#include "baselib/Log.h"
#include "mmedialib/GalaxySDK.h"
#include "tests/mmedialib/GameClientStandIns.h"
#include "tests/support/TestUtil.h"

using namespace standins;

namespace {

// The secret is distinctive so that the log dumps can be searched for it; the tests expect it
// never to appear in them.
constexpr const char* kSecret = "s3cr3t-Galaxy-Value";

// Each test opens the library at GalaxyPath() through m_standIn and calls its exported control
// functions by name, to steer the client that TGalaxySDK loads and to read back what the client
// was asked to do.
class GalaxySDKTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetLogLevel(kLogInfo);
    // Clears the library's settings and call record before each test, so that a failing call, a
    // signed-in flag or recorded calls from an earlier test cannot leak into this one.
    m_standIn.Call("KesGalaxyStandIn_Reset");
  }
  // SetUp lowers the level to kLogInfo because the sign-in and retrieval messages the tests look
  // for are logged at that level; this restores the quieter level.
  void TearDown() override { SetLogLevel(kLogWarning); }
  // The record holds one entry per client call, each ended by ';', for example
  // "init;register:12;register:7;signin;".
  std::string Calls() const { return m_standIn.Text("KesGalaxyStandIn_Calls"); }
  void ClearCalls() const { m_standIn.Call("KesGalaxyStandIn_ClearCalls"); }
  // Init, then frames until the statistics are retrieved.
  void MakeReady(TGalaxySDK& galaxy) {
    ASSERT_TRUE(galaxy.Init(L"1234", Wide(kSecret)));
    galaxy.ProcessData();  // sign-in succeeds, statistics requested
    galaxy.ProcessData();  // statistics retrieved
    ASSERT_TRUE(galaxy.IsReady());
  }
  TStandIn m_standIn{GalaxyPath()};
};

TEST_F(GalaxySDKTest, WithoutALibraryEverythingAnswersNoSilently) {
  // dir starts empty, so the path built from it names no file and the library load fails.
  TTempDir dir;
  TLogCapture log;
  {
    TGalaxySDK galaxy(Wide(dir.File("libGalaxy.so")));
    EXPECT_FALSE(galaxy.Init(L"id", L"secret"));
    EXPECT_FALSE(galaxy.IsActive(false));
    EXPECT_FALSE(galaxy.IsActive(true));
    EXPECT_FALSE(galaxy.IsReady());
    EXPECT_FALSE(galaxy.GetAchievement(L"a"));
    EXPECT_EQ(galaxy.GetStat(L"wins"), -1);
    EXPECT_FALSE(galaxy.SetAchievement(L"a"));
    EXPECT_FALSE(galaxy.ClearAchievement(L"a"));
    EXPECT_FALSE(galaxy.SetStat(L"wins", 1));
    EXPECT_FALSE(galaxy.ResetStats());
    galaxy.ProcessData();
    EXPECT_FALSE(galaxy.GetError());
  }
  // The capture spans the destructor as well, so a missing library must stay silent from creation
  // to destruction.
  EXPECT_TRUE(log.Records().empty()) << log.Dump();
  const std::wstring name = TGalaxySDK::DefaultLibraryFile();
  // The path ends in "/libGalaxy.so", which is 13 characters, so the size check must pass before
  // substr takes the suffix.
  ASSERT_GE(name.size(), 13u);
  EXPECT_EQ(name.substr(name.size() - 13), L"/libGalaxy.so");
}

TEST_F(GalaxySDKTest, FactoryWithoutAnInstanceLeavesItInert) {
  // With the factory returning no instance, the library still loads and logs, but no client call
  // is ever made, so the call record stays empty.
  m_standIn.CallBool("KesGalaxyStandIn_SetFactoryNull", true);
  TLogCapture log;
  TGalaxySDK galaxy(Wide(GalaxyPath()));
  EXPECT_TRUE(log.Contains(kLogInfo, "Loaded galaxy library.")) << log.Dump();
  EXPECT_TRUE(log.Contains(kLogInfo, "Galaxy client not active.")) << log.Dump();
  EXPECT_FALSE(galaxy.IsActive(false));
  EXPECT_FALSE(galaxy.Init(L"id", L"secret"));
  galaxy.ProcessData();
  EXPECT_EQ(Calls(), "");
}

TEST_F(GalaxySDKTest, ReadsAndWritesWaitForTheRetrievalThenReachTheClient) {
  TLogCapture log;
  {
    TGalaxySDK galaxy(Wide(GalaxyPath()));
    // Created, not initialised: active also with statistics required, but nothing is answered.
    EXPECT_TRUE(galaxy.IsActive(false));
    EXPECT_TRUE(galaxy.IsActive(true));
    EXPECT_FALSE(galaxy.IsReady());
    EXPECT_EQ(galaxy.GetStat(L"wins"), -1);
    EXPECT_EQ(Calls(), "");

    EXPECT_TRUE(galaxy.Init(L"1234", Wide(kSecret)));
    EXPECT_EQ(m_standIn.Text("KesGalaxyStandIn_LastSecret"), kSecret);  // handed over intact
    // Init calls the client's init, registers the two listeners, and only then asks for the
    // sign-in.
    EXPECT_EQ(Calls(), "init;register:12;register:7;signin;");
    EXPECT_FALSE(galaxy.Init(L"1234", Wide(kSecret))) << "init succeeds once";
    // Once initialised, IsActive(true) is false until the statistics have been retrieved.
    EXPECT_FALSE(galaxy.IsActive(true));

    ClearCalls();
    EXPECT_EQ(galaxy.GetStat(L"wins"), -1);
    EXPECT_FALSE(galaxy.SetAchievement(L"ACH"));
    EXPECT_FALSE(galaxy.GetAchievement(L"ACH"));
    EXPECT_EQ(Calls(), "") << "the client is not called before the retrieval";

    galaxy.ProcessData();
    EXPECT_TRUE(log.Contains(kLogInfo, "Galaxy client: Auth successfully")) << log.Dump();
    // The frame's processing comes first. The statistics request is made from the sign-in success
    // it delivers.
    EXPECT_EQ(Calls(), "process;request;");
    EXPECT_FALSE(galaxy.IsReady());
    EXPECT_EQ(galaxy.GetStat(L"wins"), -1);
    galaxy.ProcessData();
    EXPECT_TRUE(log.Contains(kLogInfo, "Galaxy client: Achievements and Stats retrieved")) << log.Dump();
    EXPECT_TRUE(galaxy.IsReady());
    EXPECT_TRUE(galaxy.IsActive(true));

    ClearCalls();
    EXPECT_TRUE(galaxy.SetStat(L"wins", 5));
    EXPECT_EQ(galaxy.GetStat(L"wins"), 5);
    EXPECT_TRUE(galaxy.SetAchievement(L"ACH"));
    EXPECT_TRUE(galaxy.GetAchievement(L"ACH"));
    EXPECT_TRUE(galaxy.ClearAchievement(L"ACH"));
    EXPECT_FALSE(galaxy.GetAchievement(L"ACH"));
    // Every write is followed by a store. Reads are not cached: each GetStat or GetAchievement
    // calls the client.
    EXPECT_EQ(Calls(), "setstat:wins=5;store;getstat:wins;setach:ACH;store;getach:ACH;clrach:ACH;store;getach:ACH;");
    EXPECT_TRUE(galaxy.SetAchievement(L"ACH"));
    ClearCalls();
    EXPECT_TRUE(galaxy.ResetStats());  // always with the achievements
    EXPECT_EQ(Calls(), "reset;store;");
    EXPECT_FALSE(galaxy.GetAchievement(L"ACH"));
    // A stored value of -1 reads the same as the failure answer, so GetStat's -1 cannot tell the
    // two apart.
    m_standIn.CallStat("KesGalaxyStandIn_SetStat", "minus", -1);
    EXPECT_EQ(galaxy.GetStat(L"minus"), -1);
    ClearCalls();
  }
  // Destruction unregisters the listeners in the order they were registered, then shuts the client
  // down.
  EXPECT_EQ(Calls(), "unregister:12;unregister:7;shutdown;");
  EXPECT_EQ(m_standIn.Int("KesGalaxyStandIn_ListenerCount"), 0);
  EXPECT_EQ(log.Dump().find(kSecret), std::string::npos) << "the secret is never logged";
}

TEST_F(GalaxySDKTest, ClientErrorsAreLoggedAndAnswerNo) {
  TLogCapture log;
  TGalaxySDK galaxy(Wide(GalaxyPath()));
  // An Init that leaves an error obtains nothing and can be repeated.
  m_standIn.CallTexts("KesGalaxyStandIn_FailNextCall", "InvalidArgument", "bad client id");
  EXPECT_FALSE(galaxy.Init(L"x", Wide(kSecret)));
  EXPECT_TRUE(log.Contains(kLogError, "Galaxy client: (InvalidArgument) bad client id")) << log.Dump();
  MakeReady(galaxy);

  m_standIn.CallTexts("KesGalaxyStandIn_FailNextCall", "Runtime", "refused");
  ClearCalls();
  EXPECT_FALSE(galaxy.SetStat(L"wins", 3));
  // After the failed setstat, no store is made.
  EXPECT_EQ(Calls(), "setstat:wins=3;") << "nothing is stored after an error";
  m_standIn.CallTexts("KesGalaxyStandIn_FailNextCall", "Runtime", "refused");
  EXPECT_EQ(galaxy.GetStat(L"wins"), -1);
  m_standIn.CallTexts("KesGalaxyStandIn_FailNextCall", "Runtime", "refused");
  EXPECT_FALSE(galaxy.GetAchievement(L"ACH"));

  // A pending error is logged by the frame's processing before the client works.
  log.Clear();
  // A pending error is logged by ProcessData. Because the client is already ready, only "process"
  // is called and no new statistics request is made.
  m_standIn.CallTexts("KesGalaxyStandIn_SetError", "Network", "backend unreachable");
  ClearCalls();
  galaxy.ProcessData();
  EXPECT_TRUE(log.Contains(kLogError, "Galaxy client: (Network) backend unreachable")) << log.Dump();
  EXPECT_EQ(Calls(), "process;");
  EXPECT_EQ(log.Dump().find(kSecret), std::string::npos);
}

TEST_F(GalaxySDKTest, ListenersReportSignInAndRetrievalOutcomes) {
  TGalaxySDK galaxy(Wide(GalaxyPath()));
  MakeReady(galaxy);
  TLogCapture log;
  struct Case {
    int reason;
    const char* message;
  };
  // Reasons 0 to 3 and 5 have messages. Reason 4 has none and logs nothing.
  const Case cases[] = {
      {0, "Galaxy Client: Auth (Undefined error)"},
      {1, "Galaxy Client: Auth (Galaxy Service is not installed properly or fails to start)"},
      {2, "Galaxy Client: Auth (Galaxy Service is not signed in properly)"},
      {3, "Galaxy Client: Auth (Unable to communicate with backend services)"},
      {5, "Galaxy Client: Auth (Username or password is invalid)"},
  };
  for (const Case& c : cases) {
    // Calls the library's function directly, which drives the auth-failure listener with the given
    // reason.
    m_standIn.Get<void (*)(int)>("KesGalaxyStandIn_AuthFailure")(c.reason);
    EXPECT_TRUE(log.Contains(kLogWarning, c.message)) << c.reason;
  }
  log.Clear();
  m_standIn.Get<void (*)(int)>("KesGalaxyStandIn_AuthFailure")(4);
  EXPECT_TRUE(log.Records().empty()) << "reasons outside the table are not logged";
  m_standIn.Call("KesGalaxyStandIn_AuthLost");
  EXPECT_TRUE(log.Contains(kLogWarning, "Galaxy Client: Auth (Lost)"));
  EXPECT_TRUE(galaxy.IsReady()) << "a lost sign-in changes no state";

  // The retrieval failure is delivered during the next ProcessData. It clears readiness, after
  // which writes answer false.
  m_standIn.Call("KesGalaxyStandIn_QueueRetrieveFailure");
  galaxy.ProcessData();
  EXPECT_TRUE(log.Contains(kLogWarning, "Galaxy client: Achievements and Stats not retrieved"));
  EXPECT_FALSE(galaxy.IsReady());
  EXPECT_FALSE(galaxy.IsActive(true));
  EXPECT_FALSE(galaxy.SetStat(L"wins", 1));
}

TEST_F(GalaxySDKTest, AnAlreadySignedInUserIsNotAskedToSignIn) {
  // With a user already signed in, Init makes no signin call. Since the statistics request only
  // comes from a sign-in success, the frame leaves the client not ready.
  m_standIn.CallBool("KesGalaxyStandIn_SetSignedIn", true);
  TGalaxySDK galaxy(Wide(GalaxyPath()));
  ASSERT_TRUE(galaxy.Init(L"id", L"secret"));
  EXPECT_EQ(Calls(), "init;register:12;register:7;");
  galaxy.ProcessData();
  EXPECT_FALSE(galaxy.IsReady()) << "statistics are requested only from the sign-in success";
}

}  // namespace
