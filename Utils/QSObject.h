#ifndef QUARNO_QSOBJECT_H
#define QUARNO_QSOBJECT_H

#include <string>

namespace quarno {

// Common base of the table and of every filter operation. The destructor is
// deliberately not virtual: objects are never deleted through this base.
class QSObject {
public:
    QSObject() = default;
    QSObject(std::string name, std::string description);

    // Writes "Name: " and "Description: " lines to the log stream (stderr).
    virtual void printSelf();

    const std::string& getName() const { return name; }
    const std::string& getDescription() const { return description; }

protected:
    std::string description;
    std::string name;
};

} // namespace quarno

#endif
