/*
 * Assign hands a non-null source to its AssignTo, whose default raises EConvertError through
 * AssignError, naming the source class and then the receiving one.
 */
#include "platform/Persistent.h"

#include "platform/Exceptions.h"

#include <string>

void TPersistent::Assign(const TPersistent* source) {
    if (source != nullptr)
        source->AssignTo(*this);
    else
        AssignError(nullptr);
}

void TPersistent::AssignTo(TPersistent& dest) const {
    dest.AssignError(this);
}

void TPersistent::AssignError(const TPersistent* source) const {
    const std::string sourceName = source ? std::string(source->ClassName()) : std::string("nil");
    throw EConvertError("Cannot assign a " + sourceName + " to a " + std::string(ClassName()));
}
