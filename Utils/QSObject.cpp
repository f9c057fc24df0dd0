/*
 * Holds the name and description that derived classes share, and prints both to std::clog on
 * request.
 */
#include "QSObject.h"

#include <iostream>
#include <utility>

namespace quarno {

QSObject::QSObject(std::string name_, std::string description_)
    : description(std::move(description_)), name(std::move(name_))
{
}

void QSObject::printSelf()
{
    std::clog << "Name: " << name << '\n' << "Description: " << description << std::endl;
}

} // namespace quarno
