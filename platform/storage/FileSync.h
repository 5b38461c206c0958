#pragma once
// Where files live in memory and are copied to lasting storage in the background (the
// browser), a change is scheduled for copying; elsewhere the disk holds it already.

namespace storage {

// After a file was replaced, appended to or deleted.
void PersistChanges();

}  // namespace storage
