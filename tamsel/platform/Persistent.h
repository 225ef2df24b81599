#pragma once

#include <string_view>

// Base of objects that copy their values from one another through Assign. A class that cannot take
// the source's values passes it on to TPersistent::Assign, which raises EConvertError
// ("Cannot assign a <source class> to a <target class>").
class TPersistent {
public:
    virtual ~TPersistent() = default;
    TPersistent() = default;
    TPersistent(const TPersistent&) = delete;
    TPersistent& operator=(const TPersistent&) = delete;

    virtual std::string_view ClassName() const { return "TPersistent"; }
    // source may be null ("nil" in the message).
    virtual void Assign(const TPersistent* source);

protected:
    // Lets the source copy itself into dest; the default fails with the assignment error.
    virtual void AssignTo(TPersistent& dest) const;
    [[noreturn]] void AssignError(const TPersistent* source) const;
};
