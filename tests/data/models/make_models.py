#!/usr/bin/env python3
"""Writes the model fixtures of the model library tests into this folder (run it here; the
outputs are committed): small OBJ, glTF (buffers embedded as data URIs) and COLLADA texts."""
import base64
import json
import struct


def write(name, text):
    with open(name, "w", newline="\n") as f:
        f.write(text)


# One triangle whose texture coordinates have negative and positive v, with normals.
write("triangle_uv.obj", """# one triangle, texture coordinates with negative and positive v
v -0.5 -0.5 0
v 0.5 -0.5 0
v 0 0.5 0
vt 0.25 -0.75
vt 0.25 0.75
vt 0.5 0.5
vn 0 0 1
f 1/1/1 2/2/1 3/3/1
""")


def data_uri(blob):
    return "data:application/octet-stream;base64," + base64.b64encode(blob).decode("ascii")


def floats(values):
    return struct.pack("<%df" % len(values), *values)


def gltf(buffer, views, accessors, meshes, nodes, extra):
    doc = {
        "asset": {"version": "2.0"},
        "scene": 0,
        "scenes": [{"nodes": [0]}],
        "buffers": [{"byteLength": len(buffer), "uri": data_uri(buffer)}],
        "bufferViews": views,
        "accessors": accessors,
        "meshes": meshes,
        "nodes": nodes,
    }
    doc.update(extra)
    return json.dumps(doc, indent=1) + "\n"


# Two triangles, each with a material of its own (different base colours).
tri_a = [0, 0, 0, 1, 0, 0, 0, 1, 0]
tri_b = [0, 0, 1, 1, 0, 1, 0, 1, 1]
normals = [0, 0, 1] * 3
blob = floats(tri_a) + floats(tri_b) + floats(normals)
views = [{"buffer": 0, "byteOffset": 0, "byteLength": 36}, {"buffer": 0, "byteOffset": 36, "byteLength": 36},
         {"buffer": 0, "byteOffset": 72, "byteLength": 36}]
acc = [{"bufferView": i, "componentType": 5126, "count": 3, "type": "VEC3",
        **({"min": [0, 0, i], "max": [1, 1, i]} if i < 2 else {})} for i in range(3)]
write("two_materials.gltf", gltf(
    blob, views, acc,
    [{"primitives": [{"attributes": {"POSITION": 0, "NORMAL": 2}, "material": 0},
                     {"attributes": {"POSITION": 1, "NORMAL": 2}, "material": 1}]}],
    [{"name": "root", "mesh": 0}],
    {"materials": [{"name": "red", "pbrMetallicRoughness": {"baseColorFactor": [1, 0, 0, 1]}},
                   {"name": "green", "pbrMetallicRoughness": {"baseColorFactor": [0, 1, 0, 1]}}]}))

# A skinned strip of two triangles on two joints, with two animations moving the second joint.
positions = [0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0]
snormals = [0, 0, 1] * 4
joints = struct.pack("<16B", 0, 1, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0)
weights = [0.5, 0.5, 0, 0, 0.5, 0.5, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0]
indices = struct.pack("<6H", 0, 1, 2, 1, 3, 2)
inverse_bind = [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1] + [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, -1, 0, 1]
times = [0.0, 1.0, 2.0]
moves = [0, 1, 0, 1, 1, 0, 0, 1, 0]
nod_times = [0.0, 0.5]
nod_moves = [0, 1, 0, 0, 2, 0]
parts = [floats(positions), floats(snormals), joints, floats(weights), indices + b"\0\0\0\0", floats(inverse_bind),
         floats(times), floats(moves), floats(nod_times), floats(nod_moves)]
blob = b""
views = []
for p in parts:
    views.append({"buffer": 0, "byteOffset": len(blob), "byteLength": len(p)})
    blob += p
views[4]["byteLength"] = 12
acc = [
    {"bufferView": 0, "componentType": 5126, "count": 4, "type": "VEC3", "min": [0, 0, 0], "max": [1, 1, 0]},
    {"bufferView": 1, "componentType": 5126, "count": 4, "type": "VEC3"},
    {"bufferView": 2, "componentType": 5121, "count": 4, "type": "VEC4"},
    {"bufferView": 3, "componentType": 5126, "count": 4, "type": "VEC4"},
    {"bufferView": 4, "componentType": 5123, "count": 6, "type": "SCALAR"},
    {"bufferView": 5, "componentType": 5126, "count": 2, "type": "MAT4"},
    {"bufferView": 6, "componentType": 5126, "count": 3, "type": "SCALAR", "min": [0.0], "max": [2.0]},
    {"bufferView": 7, "componentType": 5126, "count": 3, "type": "VEC3"},
    {"bufferView": 8, "componentType": 5126, "count": 2, "type": "SCALAR", "min": [0.0], "max": [0.5]},
    {"bufferView": 9, "componentType": 5126, "count": 2, "type": "VEC3"},
]
write("skinned.gltf", gltf(
    blob, views, acc,
    [{"primitives": [{"attributes": {"POSITION": 0, "NORMAL": 1, "JOINTS_0": 2, "WEIGHTS_0": 3}, "indices": 4}]}],
    [{"name": "root", "children": [1, 2]}, {"name": "body", "mesh": 0, "skin": 0},
     {"name": "hip", "children": [3]}, {"name": "knee", "translation": [0, 1, 0]}],
    {"skins": [{"joints": [2, 3], "inverseBindMatrices": 5}],
     "animations": [
         {"name": "wave", "samplers": [{"input": 6, "output": 7, "interpolation": "LINEAR"}],
          "channels": [{"sampler": 0, "target": {"node": 3, "path": "translation"}}]},
         {"name": "nod", "samplers": [{"input": 8, "output": 9, "interpolation": "LINEAR"}],
          "channels": [{"sampler": 0, "target": {"node": 3, "path": "translation"}}]}]}))

# A COLLADA triangle with vertex colours and no material.
write("coloured.dae", """<?xml version="1.0" encoding="utf-8"?>
<COLLADA xmlns="http://www.collada.org/2005/11/COLLADASchema" version="1.4.1">
  <asset><unit name="meter" meter="1"/><up_axis>Y_UP</up_axis></asset>
  <library_geometries>
    <geometry id="tri" name="tri">
      <mesh>
        <source id="tri-pos">
          <float_array id="tri-pos-array" count="9">-1 -1 0 1 -1 0 0 1 0</float_array>
          <technique_common><accessor source="#tri-pos-array" count="3" stride="3">
            <param name="X" type="float"/><param name="Y" type="float"/><param name="Z" type="float"/>
          </accessor></technique_common>
        </source>
        <source id="tri-nrm">
          <float_array id="tri-nrm-array" count="3">0 0 1</float_array>
          <technique_common><accessor source="#tri-nrm-array" count="1" stride="3">
            <param name="X" type="float"/><param name="Y" type="float"/><param name="Z" type="float"/>
          </accessor></technique_common>
        </source>
        <source id="tri-col">
          <float_array id="tri-col-array" count="12">1 0 0 1 0 1 0 1 0 0 1 1</float_array>
          <technique_common><accessor source="#tri-col-array" count="3" stride="4">
            <param name="R" type="float"/><param name="G" type="float"/><param name="B" type="float"/>
            <param name="A" type="float"/>
          </accessor></technique_common>
        </source>
        <vertices id="tri-vtx"><input semantic="POSITION" source="#tri-pos"/></vertices>
        <triangles count="1">
          <input semantic="VERTEX" source="#tri-vtx" offset="0"/>
          <input semantic="NORMAL" source="#tri-nrm" offset="1"/>
          <input semantic="COLOR" source="#tri-col" offset="2"/>
          <p>0 0 0 1 0 1 2 0 2</p>
        </triangles>
      </mesh>
    </geometry>
  </library_geometries>
  <library_visual_scenes>
    <visual_scene id="scene" name="scene">
      <node id="tri-node" name="tri-node"><instance_geometry url="#tri"/></node>
    </visual_scene>
  </library_visual_scenes>
  <scene><instance_visual_scene url="#scene"/></scene>
</COLLADA>
""")

# A unit cube centred on the origin without a material file, faces counter-clockwise seen from
# outside, one normal per face.
write("cube.obj", """# unit cube without a material file, outward counter-clockwise faces
v -0.5 -0.5 -0.5
v 0.5 -0.5 -0.5
v 0.5 0.5 -0.5
v -0.5 0.5 -0.5
v -0.5 -0.5 0.5
v 0.5 -0.5 0.5
v 0.5 0.5 0.5
v -0.5 0.5 0.5
vn 0 0 1
vn 0 0 -1
vn 1 0 0
vn -1 0 0
vn 0 1 0
vn 0 -1 0
f 5//1 6//1 7//1 8//1
f 1//2 4//2 3//2 2//2
f 2//3 3//3 7//3 6//3
f 1//4 5//4 8//4 4//4
f 4//5 8//5 7//5 3//5
f 1//6 2//6 6//6 5//6
""")
