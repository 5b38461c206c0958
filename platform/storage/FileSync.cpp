#include "platform/storage/FileSync.h"

namespace storage {

// The disk's own: Files already flushed what it wrote.
void PersistChanges() {}

}  // namespace storage
