/*
 * Covers entities that carry components keyed by interface type: filling them from factories,
 * looking them up, holding them weakly and assigning them later. The factories ask a shared
 * implementer for an interface and store what they get in the component map. Throughout, a missing
 * slot, which throws, is kept apart from a slot that is present but empty, which reads as null.
 */
#include <Kelvora/Engine/ECS/EntityView.hpp>

#include <gtest/gtest.h>

#include <memory>

using namespace Kelvora::Engine::ECS;

namespace {

// Virtual inheritance gives Implementer a single IEntityComponent base. With plain inheritance it
// would have two, and converting it to that base would be ambiguous.
struct IName : virtual IEntityComponent {
  virtual std::string Name() const = 0;
};
struct IPower : virtual IEntityComponent {
  virtual int Power() const = 0;
};

// An implementer that provides both components itself (component interfaces share one base).
struct Implementer : IEntityImplementer, IName, IPower {
  std::string Name() const override { return "impl"; }
  int Power() const override { return 9; }
};

struct Card : EntityView<IEntityComponent> {
  void OnDispose(IEntityDB&) override {}
};

struct NameFactory : IEntityComponentFactory<IEntityComponent> {
  void ImplementComponents(ComponentMap<IEntityComponent>& components,
                           const std::shared_ptr<IEntityImplementer>& implementer) override {
    std::shared_ptr<IName> name;
    if (EntityExtensions::TryGetComponentFromImplementer(implementer, name)) components[typeid(IName)] = name;
    last = implementer;
  }
  // Remembers the implementer it was handed, so the test can compare it with the one the other
  // factory saw.
  std::shared_ptr<IEntityImplementer> last;
};
struct PowerFactory : IEntityComponentFactory<IEntityComponent> {
  void ImplementComponents(ComponentMap<IEntityComponent>& components,
                           const std::shared_ptr<IEntityImplementer>& implementer) override {
    std::shared_ptr<IPower> power;
    if (EntityExtensions::TryGetComponentFromImplementer(implementer, power))
      components[typeid(IPower)] = power;
    last = implementer;
  }
  std::shared_ptr<IEntityImplementer> last;
};

struct CardStep : EntityComponentFactoryStepBase<Card, IEntityComponent,
                                                 IEntityComponentFactory<IEntityComponent>, Implementer> {
  Factories factories;
  // When set, the step reports no factory list at all, which differs from an empty list.
  bool absent = false;
  int disposed = 0;
  const Factories* ComponentFactories() override { return absent ? nullptr : &factories; }
  void Dispose() override { ++disposed; }
};

struct Weak : EntityViewWeakReferences<IEntityComponent> {
  void OnDispose(IEntityDB&) override {}
};

struct Named : IName {
  std::string Name() const override { return "named"; }
};

struct Callback : IAsyncTargetCallback<int> {
  int calls = 0;
  void OnTargetAssigned(const std::shared_ptr<int>&) override { ++calls; }
};

}  // namespace

TEST(EntityView, FactoryStepFillsComponentsFromOneImplementer) {
  EntityDB db;
  auto names = std::make_shared<NameFactory>();
  auto powers = std::make_shared<PowerFactory>();
  CardStep step;
  step.factories = {names, powers};
  auto card = db.Create<Card>(0, {&step});
  EXPECT_EQ(step.disposed, 1);
  EXPECT_EQ(names->last, powers->last) << "one implementer for every factory";
  EXPECT_EQ(card->GetComponent<IName>()->Name(), "impl");
  EXPECT_EQ(card->GetComponent<IPower>()->Power(), 9);

  // Components the entity already has are kept.
  auto preset = std::make_shared<Named>();
  // This card lives on the stack, so the shared pointer below gets a deleter that does nothing;
  // the default one would delete an object that new did not make.
  Card other;
  other.AddComponent(typeid(IName), preset);
  std::shared_ptr<Card> otherPtr(&other, [](Card*) {});
  // The step is called directly, outside Create. Its NameFactory offers an IName as well, but the
  // preset one must stay.
  step.OnBuildEntity(db, otherPtr);
  EXPECT_EQ(other.GetComponent<IName>(), preset);

  step.absent = true;
  // A null factory list is an error when the entity is built, not a step with nothing to do.
  EXPECT_THROW(db.Create<Card>(0, {&step}), ArgumentException);
}

TEST(EntityView, ComponentLookups) {
  Card card;
  std::shared_ptr<IPower> power;
  EXPECT_FALSE(card.TryGetComponent(power));
  EXPECT_THROW(card.GetComponent<IPower>(), KeyNotFoundException);

  auto named = std::make_shared<Named>();
  card.AddComponent(typeid(IName), named);
  EXPECT_THROW(card.AddComponent(typeid(IName), named), ArgumentException);
  // Adding does not check that the object implements the interface; the mismatch shows only when
  // the component is read and cast.
  card.AddComponent(typeid(IPower), named);  // registered under the wrong interface
  EXPECT_THROW(card.GetComponent<IPower>(), InvalidCastException);
  card.RemoveComponent(typeid(IPower));
  card.AddComponent(typeid(IPower), nullptr);
  // The slot exists, so the lookup succeeds even though its value is null.
  EXPECT_TRUE(card.TryGetComponent(power));
  EXPECT_EQ(power, nullptr);

  ComponentMap<IEntityComponent> more{{typeid(IName), std::make_shared<Named>()}, {typeid(int), named}};
  // IName is already present, so the whole call fails and the int entry is not added either.
  // TryAddComponents below skips the taken slot and adds the rest.
  EXPECT_THROW(card.AddComponents(more), ArgumentException);
  EXPECT_EQ(card.Components.count(typeid(int)), 0u) << "a failing AddComponents adds nothing";
  card.TryAddComponents(more);
  EXPECT_EQ(card.GetComponent<IName>(), named);
  EXPECT_EQ(card.Components.count(typeid(int)), 1u);
}

TEST(EntityView, WeakComponentsDoNotKeepTheirTargets) {
  EntityDB db;
  auto entity = db.Create<Weak>(0);
  auto named = std::make_shared<Named>();
  entity->AddComponent(typeid(IName), DataStructures::WeakReference<IEntityComponent>(named));
  EXPECT_EQ(entity->GetComponent<IName>(), named);
  // Drops the last strong reference. The slot remains and reads as null, whereas IPower, which was
  // not added, throws.
  named.reset();
  EXPECT_EQ(entity->GetComponent<IName>(), nullptr);
  EXPECT_THROW(entity->GetComponent<IPower>(), KeyNotFoundException);

  // Reserving takes the slot at once and returns a function that fills it later. Until then the
  // slot counts as pending, and a second reservation for the same type throws.
  auto assign = entity->ReserveAsyncComponent(typeid(IPower));
  EXPECT_EQ(entity->PendingComponents, 1);
  std::shared_ptr<IPower> power;
  EXPECT_TRUE(entity->TryGetComponent(power));
  EXPECT_EQ(power, nullptr) << "a reserved slot reads as empty";
  EXPECT_THROW(entity->ReserveAsyncComponent(typeid(IPower)), ArgumentException);
  auto impl = std::make_shared<Implementer>();
  assign(impl);
  EXPECT_EQ(entity->PendingComponents, 0);
  // The extra parentheses keep the comma between the template arguments from splitting the macro's
  // arguments.
  EXPECT_EQ((entity->GetComponent<IPower, Implementer>()), impl);
  EXPECT_EQ(entity->GetComponent<IPower>()->Power(), 9);
}

TEST(EntityView, ReferenceHolderHandsItsTargetToTheWaitingCallback) {
  EntityDB db;
  auto holder = db.Create<EntityReferenceHolder<int>>(0);
  auto callback = std::make_shared<Callback>();
  holder->AsyncTargetCallback = callback;
  EXPECT_TRUE(holder->IsWaitingForAsyncAssign());
  holder->SetTarget(std::make_shared<int>(4));
  EXPECT_EQ(callback->calls, 1);
  EXPECT_FALSE(holder->IsWaitingForAsyncAssign());
  // The first assignment used up the callback, so a second target does not call it again.
  holder->SetTarget(std::make_shared<int>(5));
  EXPECT_EQ(callback->calls, 1);

  // Sets the callback again so that removal has both a target and a waiting callback to clear. The
  // test's own pointer keeps the holder alive for the checks that follow.
  holder->AsyncTargetCallback = callback;
  EXPECT_TRUE(db.TryRemove<EntityReferenceHolder<int>>(holder->GID()));
  EXPECT_EQ(holder->Target, nullptr);
  EXPECT_FALSE(holder->IsWaitingForAsyncAssign());
}
