// The Steam binding against no library, a file that is no library, and the tests' stand-in
// libraries (with all five entry points, and without SteamAPI_GetHSteamUser).
#include <gtest/gtest.h>

#include "baselib/Log.h"
#include "mmedialib/SteamSDK.h"
#include "tests/mmedialib/GameClientStandIns.h"
#include "tests/support/TestUtil.h"

using namespace standins;

namespace {

class SteamSDKTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetLogLevel(kLogInfo);
    m_standIn.Call("KesSteamStandIn_Reset");
  }
  void TearDown() override { SetLogLevel(kLogWarning); }
  std::string Calls() const { return m_standIn.Text("KesSteamStandIn_Calls"); }
  void ClearCalls() const { m_standIn.Call("KesSteamStandIn_ClearCalls"); }
  TStandIn m_standIn{SteamPath()};
};

// The path names a file that does not exist in an empty folder: every query answers false or -1,
// and nothing at all is logged.
TEST_F(SteamSDKTest, WithoutALibraryEverythingAnswersNoSilently) {
  TTempDir dir;
  TLogCapture log;
  {
    TSteamSDK steam(Wide(dir.File("libsteam_api.so")));
    EXPECT_FALSE(steam.IsActive());
    EXPECT_FALSE(steam.GetAchievement(L"a"));
    EXPECT_EQ(steam.GetStat(L"wins"), -1);
    EXPECT_FALSE(steam.SetAchievement(L"a"));
    EXPECT_FALSE(steam.ClearAchievement(L"a"));
    EXPECT_FALSE(steam.SetStat(L"wins", 1));
    EXPECT_FALSE(steam.ResetStats(true));
    EXPECT_FALSE(steam.ActivateOverlayWebPage(L"https://example.invalid/"));
    steam.DeleteCloudSavegame(L"slot1.sav");
  }
  EXPECT_TRUE(log.Records().empty()) << log.Dump();
}

TEST_F(SteamSDKTest, DefaultFileNameIsBesideTheProgram) {
  const std::wstring name = TSteamSDK::DefaultLibraryFile();
  // 16 is the length of "/libsteam_api.so", the suffix compared below.
  ASSERT_GE(name.size(), 16u);
  EXPECT_EQ(name.substr(name.size() - 16), L"/libsteam_api.so");
}

TEST_F(SteamSDKTest, AFileThatIsNoLibraryIsReported) {
  TTempDir dir;
  // Seven bytes that are no shared library, so loading fails and is logged as an error.
  ASSERT_TRUE(WriteAllBytes(dir.File("libsteam_api.so"), {'n', 'o', 't', ' ', 'e', 'l', 'f'}));
  TLogCapture log;
  TSteamSDK steam(Wide(dir.File("libsteam_api.so")));
  EXPECT_TRUE(log.Contains(kLogError, "Unable to load dll: " + dir.File("libsteam_api.so"))) << log.Dump();
  EXPECT_FALSE(steam.IsActive());
  EXPECT_EQ(steam.GetStat(L"wins"), -1);
}

TEST_F(SteamSDKTest, LoadsInitialisesAndStoresEveryAcceptedChangeAtOnce) {
  TLogCapture log;
  {
    TSteamSDK steam(Wide(SteamPath()));
    EXPECT_TRUE(log.Contains(kLogInfo, "Loaded steam library.")) << log.Dump();
    ASSERT_TRUE(steam.IsActive());
    // Initialisation, then three interface lookups in exactly this order.
    EXPECT_EQ(Calls(),
              "init;iface:STEAMUSERSTATS_INTERFACE_VERSION011;iface:STEAMREMOTESTORAGE_INTERFACE_VERSION013;"
              "iface:SteamFriends015;");
    ClearCalls();

    EXPECT_TRUE(steam.SetStat(L"wins", 5));
    // An accepted change is followed at once by a store, within the same call.
    EXPECT_EQ(Calls(), "setstat:wins=5;store;");
    EXPECT_EQ(steam.GetStat(L"wins"), 5);
    EXPECT_EQ(steam.GetStat(L"unknown"), -1);

    EXPECT_FALSE(steam.GetAchievement(L"ACH_LAMP"));
    EXPECT_TRUE(steam.SetAchievement(L"ACH_LAMP"));
    EXPECT_TRUE(steam.GetAchievement(L"ACH_LAMP"));
    EXPECT_TRUE(steam.ClearAchievement(L"ACH_LAMP"));
    EXPECT_FALSE(steam.GetAchievement(L"ACH_LAMP"));

    // A statistic stored as -1 reads like a failed read.
    m_standIn.CallStat("KesSteamStandIn_SetStat", "minus", -1);
    EXPECT_EQ(steam.GetStat(L"minus"), -1);

    ClearCalls();
    EXPECT_TRUE(steam.ResetStats(false));
    EXPECT_EQ(Calls(), "reset:0;store;");
    // After a reset without achievements (false), the statistic reads as missing again.
    EXPECT_EQ(steam.GetStat(L"wins"), -1);

    ClearCalls();
    EXPECT_TRUE(steam.ActivateOverlayWebPage(L"https://example.invalid/\u00e4"));
    steam.DeleteCloudSavegame(L"Spiel \u00fc.sav");
    // Non-ASCII characters in the wide strings reach the library as their UTF-8 bytes.
    EXPECT_EQ(Calls(), "overlay:https://example.invalid/\xc3\xa4;delete:Spiel \xc3\xbc.sav;");
    // Shutdown has not happened yet; it comes only when the binding is destroyed at the end of the
    // block.
    EXPECT_EQ(m_standIn.Int("KesSteamStandIn_Shutdowns"), 0);
  }
  EXPECT_EQ(m_standIn.Int("KesSteamStandIn_Shutdowns"), 1);
}

TEST_F(SteamSDKTest, ARefusedChangeIsNotStored) {
  TSteamSDK steam(Wide(SteamPath()));
  ASSERT_TRUE(steam.IsActive());
  m_standIn.CallBool("KesSteamStandIn_SetRefuseWrites", true);
  ClearCalls();
  TLogCapture log;
  EXPECT_FALSE(steam.SetStat(L"wins", 7));
  EXPECT_FALSE(steam.SetAchievement(L"ACH"));
  EXPECT_FALSE(steam.ClearAchievement(L"ACH"));
  EXPECT_FALSE(steam.ResetStats(true));
  EXPECT_EQ(Calls(), "setstat:wins=7;setach:ACH;clrach:ACH;reset:1;");
  steam.DeleteCloudSavegame(L"slot.sav");
  // A refused cloud delete is only logged as a warning.
  EXPECT_TRUE(log.Contains(kLogWarning, "Delete savegame from steam cloud failed")) << log.Dump();
}

// Initialisation fails, or it succeeds but a pipe or user handle is -1; each leaves the binding
// inactive, yet shutdown is called exactly once.
TEST_F(SteamSDKTest, FailedInitialisationLeavesItInactiveButShutsDown) {
  struct Case {
    bool initResult;
    int32_t pipe, user;
    const char* message;
  };
  const Case cases[] = {
      {false, 1, 2, "Failed to initialize Steam API."},
      {true, -1, 2, "Steam: No connection possible"},
      {true, 1, -1, "Steam: No connection possible"},
  };
  for (const Case& c : cases) {
    // Resets within the loop, so the shutdown count checked for each case starts at zero.
    m_standIn.Call("KesSteamStandIn_Reset");
    m_standIn.CallBool("KesSteamStandIn_SetInitResult", c.initResult);
    m_standIn.Get<void (*)(int32_t, int32_t)>("KesSteamStandIn_SetHandles")(c.pipe, c.user);
    TLogCapture log;
    {
      TSteamSDK steam(Wide(SteamPath()));
      EXPECT_TRUE(log.Contains(c.message)) << log.Dump();
      EXPECT_FALSE(steam.IsActive());
      EXPECT_FALSE(steam.SetStat(L"wins", 1));
      EXPECT_FALSE(steam.ActivateOverlayWebPage(L"x"));
    }
    EXPECT_EQ(m_standIn.Int("KesSteamStandIn_Shutdowns"), 1) << c.message;
  }
}

// A library without SteamAPI_GetHSteamUser logs exactly one error and is never initialised, yet
// its shutdown is still called.
TEST_F(SteamSDKTest, AMissingEntryPointSkipsInitialisationButNotShutdown) {
  TStandIn noUser(SteamNoUserPath());
  noUser.Call("KesSteamStandIn_Reset");
  TLogCapture log(kLogInfo);
  {
    TSteamSDK steam(Wide(SteamNoUserPath()));
    EXPECT_FALSE(steam.IsActive());
    EXPECT_EQ(steam.GetStat(L"wins"), -1);
  }
  EXPECT_EQ(log.Count(kLogError), 1u) << log.Dump();
  EXPECT_TRUE(log.Contains(kLogError, "SteamAPI_GetHSteamUser not found in: " + SteamNoUserPath())) << log.Dump();
  EXPECT_EQ(noUser.Text("KesSteamStandIn_Calls"), "shutdown;");  // never initialised
  EXPECT_EQ(noUser.Int("KesSteamStandIn_Shutdowns"), 1);
}

}  // namespace
