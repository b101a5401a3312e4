#include "game/flow/SceneLoader.h"

#include "engine/core/Scene.h"

namespace skarvel {

SceneLoader* SceneLoader::Find() { return FindObjectOfType<SceneLoader>(true); }

void SceneLoader::LoadScene(const std::string& name) { SceneManager::LoadSceneAsync(name); }

void SceneLoader::Hide() {}

}  // namespace skarvel
