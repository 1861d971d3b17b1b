#include "ruvarero/control/HGameControl.h"

#include "ruvarero/control/GameDataSeam.h"

THGameControl::~THGameControl() = default;

void THGameControl::RegisterOnGame() {
  if (GetGameData().HasGameObject()) m_registered = true;
}
