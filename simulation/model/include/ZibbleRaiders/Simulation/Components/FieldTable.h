#pragma once
// Every component is described once, by its field table: a macro ZR_FIELDS_<Component>(X) with
// one X(Kind, Type, Name) entry per field, in snapshot order. The record itself, its prototype's
// authored members, the prototype's copy into the record and the JSON reading are all expanded
// from it (Prototypes/ComponentPrototype.h), so a field is written in one place.
//
// Kinds:
//   Authored      authored under the field's name in the component's prototype and copied
//                 when the entity is made (converted where the authored form differs)
//   State         match state; zero when the component is made unless its prototype's
//                 Initialize sets it
//   Padding       explicit filler: components are hashed as bytes, so they hold no padding of
//                 the compiler's, and an empty record keeps one word
//   OwnPrototype  a ComponentPrototypeRef set to the component's own prototype, through which
//                 systems read the settings that stay there
//
// Comments inside a table must be /* */ ones: a // comment would swallow the line splice.

// The record's members, inside its struct: ZR_COMPONENT_FIELDS(Health);
#define ZR_COMPONENT_FIELDS(Component) \
  ZR_FIELDS_##Component(ZR_DECLARE_FIELD) static_assert(true, "takes the semicolon")
#define ZR_DECLARE_FIELD(Kind, Type, Name) Type Name{};
