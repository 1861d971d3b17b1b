-- The Harbour's dusk vignette: a script shader that darkens the corners of the game area while
-- the Harbour scene is shown. It runs as a start script of the game (ScriptType 1, linked from
-- the game object's GameScriptLinks); every frame its "mainLoop" handler switches the screen
-- composition (shader-set configuration 0) between the vignette and the plain copy.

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

harbourVignette = shaderCompile(vertexText, fragmentText)
shaderUniform(harbourVignette, "strength", 1.1)
harbourVignetteShown = false

function updateHarbourVignette()
  local scene = game.CurrentScene
  local inHarbour = scene ~= nil and scene:getName() == "Harbour"
  if inHarbour == harbourVignetteShown then return end
  harbourVignetteShown = inHarbour
  if inHarbour then
    shaderSetOptions({{shader = harbourVignette}})
  else
    -- The renderer's own screen pass: the scene copied with alpha blending.
    shaderSetOptions({{shader = 0, comp_src = 4, comp_dst = 5}})
  end
end

registerEventHandler("mainLoop", "updateHarbourVignette")
