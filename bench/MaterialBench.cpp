// Creating and translating 10,000 materials through the facade, spread over the sample
// root's shader types, against building the same render state sets with the rendering core
// alone. Reports the time for each material and the programs the cache holds for them.
#include <cstddef>
#include <cstdio>
#include <cwchar>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <kernou/Referenced.h>
#include <tavrel/ShaderProgramManager.h>
#include <tavrel/ShaderUniform.h>
#include <tavrel/StateSet.h>

#include "BenchSupport.h"
#include "CAppearanceInstance.h"
#include "CMaterialLibrary.h"

namespace qel {
namespace bench {

namespace {

// Adds nothing to the facade except a public default constructor and destructor, so each benchmark
// can hold an instance of its own as a local variable.
class CBenchMaterials : public CMaterialLibrary {
public:
    CBenchMaterials() = default;
    ~CBenchMaterials() override = default;
};

// The same uniform made again with the rendering core.
CShaderUniform* CopyUniform(const CShaderUniform& uniform) {
    const std::string& name = uniform.GetName();
    // Each case reads the value with the getter of the stored type, which also picks the matching
    // constructor overload. A type outside these eight reaches the null return below.
    switch (uniform.GetType()) {
    case CShaderUniform::UNIFORM_BOOL: return new CShaderUniform(name, uniform.GetBool());
    case CShaderUniform::UNIFORM_INT: return new CShaderUniform(name, uniform.GetInt());
    case CShaderUniform::UNIFORM_FLOAT: return new CShaderUniform(name, uniform.GetFloat());
    case CShaderUniform::UNIFORM_VEC2: return new CShaderUniform(name, uniform.GetVec2());
    case CShaderUniform::UNIFORM_VEC3: return new CShaderUniform(name, uniform.GetVec3());
    case CShaderUniform::UNIFORM_VEC4: return new CShaderUniform(name, uniform.GetVec4());
    case CShaderUniform::UNIFORM_MATRIX3: return new CShaderUniform(name, uniform.GetMatrix3());
    case CShaderUniform::UNIFORM_MATRIX4: return new CShaderUniform(name, uniform.GetMatrix4());
    }
    return nullptr;
}

// The state set a translation gives, rebuilt with the rendering core alone.
CStateSet* CopyStateSet(const CStateSet& reference) {
    // The set is returned as a bare pointer with no owner yet. The baseline loop stores it
    // straight into a CRefPtr in its map.
    CStateSet* stateSet = new CStateSet();
    stateSet->SetAmbient(reference.GetAmbient());
    stateSet->SetDiffuse(reference.GetDiffuse());
    stateSet->SetSpecular(reference.GetSpecular());
    stateSet->SetShininess(reference.GetShininess());
    stateSet->SetSceneBlending(reference.GetSceneBlending());
    stateSet->SetDepthTestEnabled(reference.IsDepthTestEnabled());
    stateSet->SetDepthWriteEnabled(reference.IsDepthWriteEnabled());
    stateSet->EnableNormal(reference.IsNormalEnabled());
    stateSet->SetEnvironmentMapIdx(reference.GetEnvironmentMapIdx());
    // The program is looked up by name in the shared manager, so the baseline pays for a lookup
    // and builds no program of its own. A reference without a program leaves the copy without one.
    if (const CShaderProgram* program = reference.GetShaderProgram())
        stateSet->SetShaderProgram(CShaderProgramManager::GetInstance()->FindProgram(program->GetName()));
    // Each copy gets its own texture state, but the texture object is the reference's, so no image
    // is loaded here.
    for (const CRefPtr<CTextureState>& texture : reference.GetTextureStates())
        stateSet->CreateTextureState(texture->GetTexture(), texture->GetUnit());
    // Uniforms are listed by stage, so each stage is walked separately and its copies go back to
    // the same stage.
    for (const CShader::EnShaderType stage : {CShader::VERTEX_SHADER, CShader::FRAGMENT_SHADER})
        for (const CRefPtr<CShaderUniform>& uniform : reference.GetUniforms(stage))
            stateSet->AddUniform(stage, CopyUniform(*uniform));
    return stateSet;
}

std::wstring GuidLikeId(unsigned int serial) {
    wchar_t text[64];
    // The serial fills both the first and the last group: 1 gives
    // {00000001-0000-4000-8000-000000000001}. That is 38 characters and a terminator, well within
    // the 64. swprintf takes its limit in wide characters, not bytes, hence the division.
    std::swprintf(text, sizeof text / sizeof text[0], L"{%08X-0000-4000-8000-%012X}", serial, serial);
    return text;
}

void CreateAndTranslate(benchmark::State& state) {
    CBenchMaterials materials;
    if (!materials.SetSystemlibrary(Wide(SampleRoot()))) {
        Fail(state, "the facade did not start on the sample root");
        return;
    }
    const std::vector<std::string>& categories = TexturedCategories();
    // Counted from before the first run: later runs find the programs in the cache.
    CShaderProgramManager* cache = CShaderProgramManager::GetInstance();
    // A static is initialised on the first call alone, while the benchmark library may call this
    // function several times with growing iteration counts. The count is taken after the facade
    // has started, so programs already cached by then are left out of programs_made.
    static const std::size_t cachedBefore = cache->GetProgramCount();
    std::set<const CShaderProgram*> programs;
    std::vector<std::shared_ptr<CAppearanceInstance>> made(kAppearanceCount);

    for (auto _ : state) {
        CMeasuredCalls measured(state);
        // Categories are dealt out in turn: with five of them, material 7 gets categories[2]. The
        // vector was sized beforehand, so storing an instance never makes it grow.
        for (int i = 0; i < kAppearanceCount; ++i)
            made[static_cast<std::size_t>(i)] =
                materials.CreateMaterial(categories[static_cast<std::size_t>(i) % categories.size()], std::wstring());

        // Reading the state sets back, collecting their programs and cleaning up all happen
        // between Pause and Resume, which leaves the creation loop as the measured stretch.
        measured.Pause();
        for (const std::shared_ptr<CAppearanceInstance>& instance : made) {
            const CRefPtr<CStateSet> stateSet = materials.GetStateSetbyAppearance(instance);
            if (!stateSet) {
                Fail(state, "a material has no state set");
                // This leaves the inner loop only, so the clean-up below still runs and Resume
                // still matches the Pause above.
                break;
            }
            programs.insert(stateSet->GetShaderProgram());
        }
        // Overwriting the slots with null drops the references held here, so none of them keeps an
        // instance alive into the next iteration. The vector keeps its size, which the indexed
        // writes above rely on.
        made.assign(made.size(), nullptr);
        materials.ClearMap();
        measured.Resume();
    }
    state.SetItemsProcessed(state.iterations() * kAppearanceCount);
    // The flags multiply the count by the iterations, divide by the time and take the reciprocal,
    // which gives seconds for one material. For 10,000 materials, 20 iterations and 4 seconds:
    // 200,000 / 4 = 50,000 per second, shown as 20 microseconds.
    state.counters["per_material"] =
        benchmark::Counter(kAppearanceCount, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    // This difference grows over all runs since the first call, while programs_used below counts
    // the distinct programs of the current run alone.
    state.counters["programs_made"] = static_cast<double>(cache->GetProgramCount() - cachedBefore);
    state.counters["programs_used"] = static_cast<double>(programs.size());
}

void CreateAndTranslateBaseline(benchmark::State& state) {
    // One translated state set of each type is the pattern that the loop rebuilds.
    CBenchMaterials materials;
    if (!materials.SetSystemlibrary(Wide(SampleRoot()))) {
        Fail(state, "the facade did not start on the sample root");
        return;
    }
    // The instances are temporaries that end with each push_back statement; the CRefPtr entries
    // keep the state sets alive for the loop.
    std::vector<CRefPtr<CStateSet>> references;
    for (const std::string& category : TexturedCategories())
        references.push_back(materials.GetStateSetbyAppearance(materials.CreateMaterial(category, std::wstring())));

    // Declared outside the loop so that keys go on from one iteration to the next. Each key in a
    // map is then new, and every assignment inserts an entry instead of replacing one.
    unsigned int serial = 0;
    for (auto _ : state) {
        CMeasuredCalls measured(state);
        std::map<std::wstring, CRefPtr<CStateSet>> stateSets;
        for (int i = 0; i < kAppearanceCount; ++i) {
            const CRefPtr<CStateSet>& reference = references[static_cast<std::size_t>(i) % references.size()];
            stateSets[GuidLikeId(++serial)] = CopyStateSet(*reference);
        }
        benchmark::DoNotOptimize(&stateSets);
        measured.Pause();
        // Releasing the state sets while paused keeps their destruction out of the measurement.
        // Left to the map's destructor, it would happen after Resume.
        stateSets.clear();
        measured.Resume();
    }
    state.SetItemsProcessed(state.iterations() * kAppearanceCount);
    state.counters["per_material"] =
        benchmark::Counter(kAppearanceCount, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The constant exists for its initialiser: the call runs while this file's static objects are set
// up and registers the job together with its baseline under one name.
const int kJob = RegisterJob("create_and_translate_materials", CreateAndTranslate, CreateAndTranslateBaseline);

}  // namespace

}  // namespace bench
}  // namespace qel
