-- The Tavern's lamp-light vignette: a script shader that darkens the corners of the game area while
-- the Tavern scene is shown. It runs as a start script of the game (the script "Vignette" of
-- demo.ked, ScriptType 1, linked from the game object's GameScriptLinks, holds this text); every
-- frame its "mainLoop" handler switches the screen composition (shader-set configuration 0)
-- between the vignette and the plain copy, so that every other scene keeps its own colours. While
-- the vignette is shown the game leaves the interfaces and everything drawn after them (texts, the
-- action text, the cursor) out of it (GameShaderExclude), so that it darkens the game area alone
-- and the verb bar and the inventory keep their colours.

local vertexText = [[
attribute vec2 position;
attribute vec2 uv;
uniform mat4 mvp_mat;
varying vec2 texCoord;
void main() {
  texCoord = uv;
  gl_Position = mvp_mat * vec4(position, 0.0, 1.0);
}]]

local fragmentText = [[
uniform sampler2D composite;
uniform float strength;
varying vec2 texCoord;
void main() {
  vec4 colour = texture2D(composite, texCoord);
  float distance = length(texCoord - vec2(0.5, 0.5)) * strength;
  float light = mix(0.35, 1.0, smoothstep(0.75, 0.3, distance));
  gl_FragColor = vec4(colour.rgb * light, 1.0);
}]]

tavernVignette = shaderCompile(vertexText, fragmentText)
shaderUniform(tavernVignette, 'strength', 1.1)
-- Whether the vignette is the composition now: a local, so that savegames (which keep the game's
-- globals) do not bring back a state that the renderer does not have after a load.
local tavernVignetteShown = false

function updateTavernVignette()
  local scene = game.CurrentScene
  local inTavern = scene ~= nil and scene:getName() == 'Tavern'
  if inTavern == tavernVignetteShown then return end
  tavernVignetteShown = inTavern
  if inTavern then
    game.ShaderExclude = eShaderExcludeInterfaces
    shaderSetOptions({{shader = tavernVignette}})
  else
    -- The renderer's own screen pass: the scene copied with alpha blending, the whole frame at once.
    game.ShaderExclude = eShaderExcludeNothing
    shaderSetOptions({{shader = 0, comp_src = 4, comp_dst = 5}})
  end
end

registerEventHandler('mainLoop', 'updateTavernVignette')
