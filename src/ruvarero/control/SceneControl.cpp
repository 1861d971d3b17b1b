#include "ruvarero/control/SceneControl.h"

#include "graphicslib/GraphicsInterface.h"

TSceneControl::TSceneControl() : m_current(std::make_unique<THScene>()), m_second(std::make_unique<THScene>()) {}

TSceneControl::~TSceneControl() {
  m_second.reset();
  m_current.reset();
}

void TSceneControl::Paint() {
  TGraphicsInterface* graphics = GetGraphicsInterface();
  if (m_twoScenesShown && graphics) {
    graphics->BeginScene(false, 1);
    m_paintingSecond = true;
    m_second->Paint();
    m_paintingSecond = false;
    graphics->BeginScene(false, 2);
  }
  m_current->Paint();
  if (m_twoScenesShown && graphics) graphics->BeginScene(false, 0);
}

bool TSceneControl::IsPreviousSceneMenu() const { return !m_second->IsInvalid() && m_second->IsMenu(); }

void TSceneControl::SetCurrentSceneData(const TKesObjRef& scene) { m_current->SetScene(scene); }

void TSceneControl::RememberPlayableScroll() { m_returnScroll = m_second->GetScrollPosition(); }

void TSceneControl::GetSaveSceneState(TKesObjRef& scene, TPoint& scroll) const {
  scene = m_returnScene;
  const THScene* painting = GetPaintingScene();
  scroll = !painting->IsInvalid() && painting->IsMenu() ? m_returnScroll : painting->GetScrollPosition();
}
