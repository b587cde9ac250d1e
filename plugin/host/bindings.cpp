#include "plugin/host/bindings.h"

#include "plugin/host/native_guard.h"

namespace corvane::plugin {

const std::uint8_t* runBinding(Binding binding, const std::uint64_t* input) {
  const BindingRow& row = bindingRow(binding);
  // A binding never enters a hash in the state table: only the gated look-ups and the guard do.
  NativeLookup found = findNative(row.hash);
  if (found.switchedOff()) return zeroResult();
  setPendingNative(row.hash);
  NativeCallBlock& block = nativeBlock();
  const BindingShape& shape = bindingShape(binding);
  int next = 0;
  for (int i = 0; i < shape.count; ++i) {
    const BindingWord& word = shape.words[i];
    switch (word.kind) {
      case WordKind::Fixed:
        block.arguments[block.count++] = word.fixed;
        break;
      case WordKind::Entity:
      case WordKind::Vector:
        block.arguments[block.count++] = input[next++];
        block.arguments[block.count++] = input[next++];
        break;
      default:
        block.arguments[block.count++] = input[next++];
        break;
    }
  }
  return runNativeCall(found);
}

}  // namespace corvane::plugin
