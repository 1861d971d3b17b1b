// The game-client holder: both bindings always exist; answers come from the active bindings
// (both active: a change counts only when both succeed, a read from the first active one); the
// three client states; the per-frame processing; the master control's holder.
#include "ruvarero/control/GameClientSDK.h"

#include <gtest/gtest.h>

#include "baselib/Log.h"
#include "mmedialib/GalaxySDK.h"
#include "mmedialib/SteamSDK.h"
#include "tests/mmedialib/GameClientStandIns.h"
#include "tests/support/TestUtil.h"

using namespace standins;

namespace {

class GameClientSDKTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_steam.Call("KesSteamStandIn_Reset");
    m_galaxy.Call("KesGalaxyStandIn_Reset");
  }
  // Names a file in an empty temporary directory, so loading that library fails.
  std::wstring Missing(const char* name) const { return Wide(m_dir.File(name)); }
  void MakeGalaxyReady(TGameClientSDK& clients) {
    ASSERT_TRUE(clients.InitGalaxy(L"id", L"secret"));
    clients.ProcessData();
    clients.ProcessData();
    ASSERT_TRUE(clients.IsActive(eGameClientGalaxyReady));
  }
  TTempDir m_dir;
  TStandIn m_steam{SteamPath()};
  TStandIn m_galaxy{GalaxyPath()};
};

TEST_F(GameClientSDKTest, WithoutClientLibrariesEverythingAnswersNoSilently) {
  TLogCapture log;
  {
    TGameClientSDK clients(Missing("libsteam_api.so"), Missing("libGalaxy.so"));
    // Both bindings exist even when neither library loads.
    ASSERT_NE(clients.m_steam, nullptr);
    ASSERT_NE(clients.m_galaxy, nullptr);
    EXPECT_FALSE(clients.GetAchievement(L"ACH"));
    // A failed stat read gives -1.
    EXPECT_EQ(clients.GetStat(L"wins"), -1);
    EXPECT_FALSE(clients.SetAchievement(L"ACH"));
    EXPECT_FALSE(clients.ClearAchievement(L"ACH"));
    EXPECT_FALSE(clients.SetStat(L"wins", 5));
    EXPECT_FALSE(clients.ResetStats(false));
    EXPECT_FALSE(clients.InitGalaxy(L"id", L"secret"));
    // States 1 to 3, and the out-of-range values 0 and 4, all answer false.
    for (int state : {1, 2, 3, 0, 4}) EXPECT_FALSE(clients.IsActive(state)) << state;
    EXPECT_FALSE(clients.ActivateOverlayWebPage(L"https://example.invalid/"));
    clients.DeleteCloudSavegame(L"slot.sav");
    clients.ProcessData();
  }
  // Failing to load either library writes no log record at all.
  EXPECT_TRUE(log.Records().empty()) << log.Dump();
}

TEST_F(GameClientSDKTest, SteamAloneAnswersEvenThoughGalaxyIsPresentButNotSignedIn) {
  // The Galaxy library is there but no script signed in: its binding is not active, so the Steam
  // binding's answers count.
  TGameClientSDK clients(Wide(SteamPath()), Wide(GalaxyPath()));
  EXPECT_TRUE(clients.IsActive(eGameClientSteamInitialized));
  EXPECT_TRUE(clients.IsActive(eGameClientGalaxyInitialized));
  EXPECT_FALSE(clients.IsActive(eGameClientGalaxyReady)) << "nothing retrieved yet";
  m_steam.Call("KesSteamStandIn_ClearCalls");
  EXPECT_TRUE(clients.SetStat(L"wins", 5));
  // Each change is followed by a store call.
  EXPECT_EQ(m_steam.Text("KesSteamStandIn_Calls"), "setstat:wins=5;store;");
  EXPECT_EQ(clients.GetStat(L"wins"), 5);
  EXPECT_TRUE(clients.SetAchievement(L"ACH"));
  EXPECT_TRUE(clients.GetAchievement(L"ACH"));
  EXPECT_TRUE(clients.ClearAchievement(L"ACH"));
  EXPECT_FALSE(clients.GetAchievement(L"ACH"));
  m_steam.Call("KesSteamStandIn_ClearCalls");
  EXPECT_TRUE(clients.ResetStats(false));
  EXPECT_EQ(m_steam.Text("KesSteamStandIn_Calls"), "reset:0;store;");
  m_steam.CallBool("KesSteamStandIn_SetRefuseWrites", true);
  EXPECT_FALSE(clients.SetStat(L"wins", 6));
  m_steam.Call("KesSteamStandIn_ClearCalls");
  EXPECT_TRUE(clients.ActivateOverlayWebPage(L"https://example.invalid/"));
  EXPECT_EQ(m_steam.Text("KesSteamStandIn_Calls"), "overlay:https://example.invalid/;");
}

TEST_F(GameClientSDKTest, GalaxyAloneAnswersOnceRetrievedAndReadyIsTrueOnlyThen) {
  TGameClientSDK clients(Missing("libsteam_api.so"), Wide(GalaxyPath()));
  EXPECT_FALSE(clients.IsActive(eGameClientSteamInitialized));
  EXPECT_TRUE(clients.IsActive(eGameClientGalaxyInitialized));
  EXPECT_FALSE(clients.IsActive(eGameClientGalaxyReady));
  ASSERT_TRUE(clients.InitGalaxy(L"id", L"secret"));
  // A second sign-in is refused.
  EXPECT_FALSE(clients.InitGalaxy(L"id", L"secret"));
  // Before the binding is ready, writes fail and reads give -1.
  EXPECT_FALSE(clients.SetStat(L"wins", 5));
  EXPECT_EQ(clients.GetStat(L"wins"), -1);
  clients.ProcessData();
  EXPECT_FALSE(clients.IsActive(eGameClientGalaxyReady));
  clients.ProcessData();
  EXPECT_TRUE(clients.IsActive(eGameClientGalaxyReady));
  EXPECT_TRUE(clients.SetStat(L"wins", 5));
  EXPECT_EQ(clients.GetStat(L"wins"), 5);
  EXPECT_TRUE(clients.SetAchievement(L"ACH"));
  EXPECT_TRUE(clients.GetAchievement(L"ACH"));
  m_galaxy.Call("KesGalaxyStandIn_ClearCalls");
  EXPECT_TRUE(clients.ResetStats(false));
  EXPECT_EQ(m_galaxy.Text("KesGalaxyStandIn_Calls"), "reset;store;") << "Galaxy always resets both";
  // Resetting with false still clears achievements on Galaxy.
  EXPECT_FALSE(clients.GetAchievement(L"ACH"));
  // Galaxy alone does not open overlay pages.
  EXPECT_FALSE(clients.ActivateOverlayWebPage(L"https://example.invalid/"));
}

TEST_F(GameClientSDKTest, BothActiveAChangeCountsOnlyWhenBothSucceed) {
  TLogCapture log;
  TGameClientSDK clients(Wide(SteamPath()), Wide(GalaxyPath()));
  MakeGalaxyReady(clients);
  m_steam.Call("KesSteamStandIn_ClearCalls");
  m_galaxy.Call("KesGalaxyStandIn_ClearCalls");
  EXPECT_TRUE(clients.SetStat(L"wins", 5));
  EXPECT_EQ(m_steam.Text("KesSteamStandIn_Calls"), "setstat:wins=5;store;");
  EXPECT_EQ(m_galaxy.Text("KesGalaxyStandIn_Calls"), "setstat:wins=5;store;");

  // Statistics come from the first active binding (Steam).
  m_galaxy.CallStat("KesGalaxyStandIn_SetStat", "wins", 9);
  // Reads come from Steam, so Galaxy's 9 is ignored.
  EXPECT_EQ(clients.GetStat(L"wins"), 5);

  // Steam refuses: both are still asked, the answer is no.
  m_steam.CallBool("KesSteamStandIn_SetRefuseWrites", true);
  m_galaxy.Call("KesGalaxyStandIn_ClearCalls");
  EXPECT_FALSE(clients.SetAchievement(L"ACH"));
  // Galaxy's call log shows it was still asked after Steam refused.
  EXPECT_EQ(m_galaxy.Text("KesGalaxyStandIn_Calls"), "setach:ACH;store;");
  m_steam.CallBool("KesSteamStandIn_SetRefuseWrites", false);

  // Galaxy reports an error: the answer is no as well.
  m_galaxy.CallTexts("KesGalaxyStandIn_FailNextCall", "Runtime", "refused");
  EXPECT_FALSE(clients.SetStat(L"losses", 1));
  EXPECT_TRUE(log.Contains(kLogError, "Galaxy client: (Runtime) refused")) << log.Dump();
  EXPECT_TRUE(clients.SetStat(L"losses", 2));
}

TEST_F(GameClientSDKTest, DefaultHolderLooksBesideTheProgram) {
  // The default holder looks beside the program, where the tests put no client library.
  TLogCapture log;
  // The default holder looks beside the program, where no library is found, and it logs nothing.
  TGameClientSDK clients;
  EXPECT_FALSE(clients.IsActive(eGameClientSteamInitialized));
  EXPECT_FALSE(clients.IsActive(eGameClientGalaxyInitialized));
  EXPECT_TRUE(log.Records().empty()) << log.Dump();
}

}  // namespace
