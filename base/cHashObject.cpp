/*
 * Rehashes the name without clearing hashDirty, so the next call follows a rename.
 */
#include "base/cHashObject.h"

#include "base/cHashTable.h"

uint32_t cHashObject::GetHash()
{
    if (hashDirty) hash = cHashTable::Hash(CopyName());
    return hash;
}
