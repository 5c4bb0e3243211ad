/*
 * Connects states to named scene objects and to shared services. BindingsProvider gathers binder
 * handles once, from the object tree it is given, and compares names on each visit, so a renamed
 * binder is matched by its new name while one added to the tree later is not seen.
 * StaticContextProvider reaches services through the world and ends the search for contexts.
 */
#include "Kelvora/HSM/Runtime/Context/Context.h"

#include <algorithm>
#include <cctype>

#include "Engine/Transform.h"
#include "Engine/World.h"
#include "Kelvora/HSM/Runtime/HSM.h"

namespace Kelvora::HSM {

std::string HSMBinderBase::Name() const {
  // An empty or all-whitespace override counts as not set, and the game object's name is used, or
  // an empty text when unattached. An override such as " Door " is returned with its spaces. The
  // lambda takes unsigned char because std::isspace is undefined for negative values.
  bool blank = std::all_of(m_nameOverride.begin(), m_nameOverride.end(),
                           [](unsigned char ch) { return std::isspace(ch) != 0; });
  if (!blank) return m_nameOverride;
  return IsAttached() ? GetGameObject().Name() : std::string();
}

void HSMBinderBase::Reflect(Zr::ClassBuilder<HSMBinderBase>& c) {
  c.Name("Kelvora.HSM.HSMBinderBase")
      .Base<Zr::Engine::Behaviour>()
      .Base<IHSMBinder>()
      .Abstract()
      .NoConstructor()
      .Field<&HSMBinderBase::m_nameOverride>("m_nameOverride");
}

void HSMRootBinding::Reflect(Zr::ClassBuilder<HSMRootBinding>& c) {
  c.Name("Kelvora.HSM.HSMRootBinding").Base<HSMBinderBase>();
}

BindingsProvider::BindingsProvider(Zr::Engine::GameObject* root) {
  // A null root gives a provider with no binders, not an error.
  if (!root) return;
  for (Zr::Engine::Component* component : root->GetComponentsInChildren<Zr::Engine::Component>(true))
    if (auto* binder = dynamic_cast<IHSMBinder*>(component)) m_binders.emplace_back(binder);
}

void BindingsProvider::VisitBinders(const BinderPattern& pattern,
                                    const std::function<bool(IHSMBinder&)>& visit) {
  for (const auto& handle : m_binders) {
    IHSMBinder* binder = handle.Get();
    if (!binder) continue;
    // Binders held by a document are offered before the document itself, which is then still
    // tested by its own name. A false from the visitor ends the whole walk, not just this inner
    // loop.
    if (auto* document = dynamic_cast<IHSMUIDocumentBinder*>(binder))
      for (IHSMBinder* held : document->GetBinders(pattern))
        if (held && !visit(*held)) return;
    if (pattern.Matches(binder->Name()) && !visit(*binder)) return;
  }
}

std::shared_ptr<IServiceProvider> StaticContextProvider::ServiceProvider() const {
  if (m_world == nullptr) return nullptr;
  const HSMServices* services = m_world->FindSubsystem<HSMServices>();
  // The provider is held weakly, so this yields null once its owner has released it; otherwise the
  // caller shares ownership while using it.
  return services != nullptr ? services->Provider.lock() : nullptr;
}

bool StaticContextProvider::TryGetContextOfType(Zr::TypeId, TypeCheck,
                                                std::shared_ptr<IHSMContext>& context) {
  // No class offers a process-wide context, so the search ends here.
  context = nullptr;
  return false;
}

namespace Context {
void HSMRoutineRunner::Reflect(Zr::ClassBuilder<HSMRoutineRunner>& c) {
  c.Name("Kelvora.HSM.Context.HSMRoutineRunner")
      .Base<Zr::Engine::Behaviour>()
      .Base<IHSMRoutineRunner>()
      .Base<IHSMContextBinding>();
}
}  // namespace Context

}  // namespace Kelvora::HSM
