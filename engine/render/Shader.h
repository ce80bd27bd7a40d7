// Shader: a program found by name. Every name without a program of its own runs
// the built-in program (docs/render.md says what it computes from which
// properties). Shaders live until the process ends. Property ids are shared by all.
#pragma once

#include <string>
#include <string_view>

#include "engine/core/EngineObject.h"

namespace lumo::engine {

class Shader : public EngineObject {
public:
    explicit Shader(std::string name) : m_name(std::move(name)) {}

    // The shader of that name, made on first use; never null.
    static Shader* Find(std::string_view name);
    // A number for a property name, the same for the whole run.
    static int PropertyToID(std::string_view name);
    // The name of an id given by PropertyToID, or empty.
    static const std::string& PropertyName(int id);

    const std::string& Name() const { return m_name; }

private:
    std::string m_name;
};

// Ids of the properties the built-in program reads.
namespace prop {
int MainTex();
int BaseMap();
int SourceTex();
int RenderTex();
int MaskTex();
int BumpMap();
int Color();
int FactorA();
int Alpha();
int Cutoff();
int BlendSrc();
int BlendDst();
int CullMode();
}  // namespace prop

}  // namespace lumo::engine
