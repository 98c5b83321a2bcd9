#ifndef orvex_builtin_components_h__
#define orvex_builtin_components_h__

// The components that the runtime registers at start (and again on
// AutoRegister). The table is a plain array in builtin_components.cpp:
// a static library drops self-registering initialisers, so every
// component is listed there by hand.

#include <cstddef>

#include "nsIFactory.h"

struct nsBuiltinComponent {
  const char* className;
  nsCID cid;
  const char* contractID;
  NSConstructorProcPtr constructor;
};

extern const nsBuiltinComponent kBuiltinComponents[];
extern const size_t kBuiltinComponentCount;

#endif  // orvex_builtin_components_h__
