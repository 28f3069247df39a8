// Appearance instances made from templates, with typed defaults and nested textures.
#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include <kernou/ThreadState.h>

#include "CAppearanceInstance.h"
#include "CAppearanceLibraryManager.h"
#include "CAppearanceTemplate.h"
#include "model/ModelAccess.h"
#include "model/TextForms.h"
#include "model/ValueArena.h"

namespace qel {

namespace {

using SetPtr = std::shared_ptr<CPropertySet>;
using ValuePtr = std::shared_ptr<CPropertyValue>;

// The keys of a template and its property definitions, made once rather than for every
// property built.
const std::string kCategoryKey = "category";
const std::string kTypeKey = "type";
const std::string kDefaultValueKey = "default_value";

// The value of a definition's default last read on this thread, under the type it was read
// as. Every material is built afresh from its template, whose defaults are nearly always
// the texts read last time; a template may have been changed in place since, so an entry
// counts only while the default still holds the same text under the same type name, and
// while the type registry, which gave the name its reader, has not changed.
struct CReadDefault {
    std::string typeName;
    std::string text;
    std::uint64_t registryChanges;
    ValuePtr value;  // never handed out: each instance gets a copy of its own
};

// Keyed by the default's value object; the text is compared on every use, so a key whose
// object has gone and whose address came back for another value only costs a new reading.
// Each thread keeps its own, reached through storage without a destructor, so that an
// instance made while the thread or the process ends finds it alive.
using CReadDefaults = std::unordered_map<const CPropertyValue*, CReadDefault>;
// More entries than any root's templates hold mean that the objects behind them change.
const std::size_t kMaxReadDefaults = 4096;

// A new value of the definition's default, read as the type name's creator reads it; null
// when the registry holds no creator for the name. The default must then be a text
// (boost::bad_any_cast otherwise), and the creator's lexical-cast error passes through.
ValuePtr ReadDefault(const std::string& typeName, const CPropertyValue& defaultValue) {
    CReadDefaults& readDefaults = TThreadState<CReadDefaults>::Get();
    const auto found = readDefaults.find(&defaultValue);
    if (found != readDefaults.end() && found->second.typeName == typeName &&
        found->second.registryChanges == TypeRegistryChanges()) {
        const std::string* text = CPropertyValueAccess::Payload<std::string>(defaultValue);
        if (text && *text == found->second.text) return arena::CopyValue(*found->second.value);
    }
    const std::uint64_t registryChanges = TypeRegistryChanges();
    const TextFormReader read = FindTextFormReader(typeName);
    if (!read) return nullptr;
    const std::string& text = CPropertyValueAccess::PayloadOrRaise<std::string>(defaultValue);
    ValuePtr value = read(text);
    if (readDefaults.size() >= kMaxReadDefaults) readDefaults.clear();
    // The entry's own copy is a heap block: an entry can stay long after the values made
    // beside it on this thread have gone, and a value from a chunk would keep all of it.
    readDefaults[&defaultValue] = CReadDefault{typeName, text, registryChanges, std::make_shared<CPropertyValue>(*value)};
    return value;
}

// The manager whose templates one instance build finds, and the chain of templates whose
// instances are being built on the way to the current one, by identity, so that a texture
// default leading back to one of them is skipped however the templates' categories may
// have been changed.
struct CTemplateChain {
    const CAppearanceLibraryManager& manager;
    std::vector<const CAppearanceTemplate*> templates;
};

std::shared_ptr<CAppearanceInstance> BuildInstance(CTemplateChain& chain,
                                                   const std::shared_ptr<CAppearanceTemplate>& appearanceTemplate,
                                                   const std::string& id) {
    if (!appearanceTemplate) return nullptr;
    const ValuePtr categoryValue = appearanceTemplate->FindProperty(kCategoryKey);
    if (!categoryValue) return nullptr;
    const std::string category = categoryValue->GetValue<std::string>();
    auto instance = std::make_shared<CAppearanceInstance>(id, category);
    chain.templates.push_back(appearanceTemplate.get());

    // The template's keys come in key order: each property goes in just before the first
    // key of the instance that follows it, without a search from the top.
    CPropertySet::PropertyMap& properties = CPropertySetAccess::Map(*instance);
    auto next = properties.begin();
    for (const auto& entry : *appearanceTemplate) {
        const std::string& key = entry.first;
        const SetPtr* definition = CPropertyValueAccess::Payload<SetPtr>(*entry.second);
        if (!definition || !*definition) continue;
        // A definition holds a handful of entries: walked, not searched.
        const CPropertyValue* type = nullptr;
        const CPropertyValue* defaultValue = nullptr;
        for (const auto& field : **definition) {
            if (field.first == kTypeKey)
                type = field.second.get();
            else if (field.first == kDefaultValueKey)
                defaultValue = field.second.get();
        }
        if (!type || !defaultValue) continue;

        const std::string& typeName = CPropertyValueAccess::PayloadOrRaise<std::string>(*type);
        ValuePtr value;
        const SetPtr* nested = CPropertyValueAccess::Payload<SetPtr>(*defaultValue);
        if (!nested) {
            value = ReadDefault(typeName, *defaultValue);
            if (!value) continue;
        } else {
            const std::string nestedId = *nested ? (*nested)->GetPropertyValue<std::string>("id") : std::string();
            const std::shared_ptr<CAppearanceTemplate> nestedTemplate = chain.manager.FindTemplate(typeName);
            if (!nestedTemplate) continue;
            if (std::find(chain.templates.begin(), chain.templates.end(), nestedTemplate.get()) != chain.templates.end())
                continue;
            std::shared_ptr<CAppearanceInstance> texture = BuildInstance(chain, nestedTemplate, nestedId);
            if (!texture) continue;
            value = arena::MakeValue(std::move(texture));
        }

        // The constructor's "id" and "template" stay over definitions of the same keys.
        while (next != properties.end() && next->first < key) ++next;
        if (next != properties.end() && next->first == key) continue;
        properties.emplace_hint(next, key, std::move(value));
    }

    chain.templates.pop_back();
    return instance;
}

}  // namespace

std::shared_ptr<CAppearanceInstance> CAppearanceLibraryManager::CreateAppearanceInstance(
    const std::shared_ptr<CAppearanceTemplate>& appearanceTemplate, const std::string& id) const {
    CTemplateChain chain{*this, {}};
    return BuildInstance(chain, appearanceTemplate, id);
}

}  // namespace qel
