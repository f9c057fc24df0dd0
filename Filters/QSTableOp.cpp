#include "QSTableOp.h"

#include <iostream>
#include <limits>
#include <sstream>

#include "HistoryXmlWriter.h"

bool QSTableOp::setParameters(ParameterMap map)
{
    parameters = std::move(map);
    return true;
}

bool QSTableOp::addParameter(std::string key, std::string value)
{
    for (int dash = 0; dash < 2 && !key.empty() && key[0] == '-'; ++dash)
        key.erase(0, 1);
    parameters[key] = std::move(value);
    return true;
}

int QSTableOp::isParameterPresent(const std::string& key) const
{
    return parameters.count(key) ? 1 : 0;
}

std::string QSTableOp::getParameterAsString(const std::string& key) const
{
    const auto found = parameters.find(key);
    return found == parameters.end() ? std::string() : found->second;
}

int32_t QSTableOp::getParameterAsInt(const std::string& key) const
{
    const auto found = parameters.find(key);
    if (found == parameters.end())
        return 0;
    // Stream extraction: the leading number, clamped to the integer range.
    std::istringstream in(found->second);
    long long value = 0;
    if (!(in >> value)) {
        if (value == std::numeric_limits<long long>::max())
            return std::numeric_limits<int32_t>::max();
        if (value == std::numeric_limits<long long>::min())
            return std::numeric_limits<int32_t>::min();
        return 0;
    }
    if (value > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

float QSTableOp::getParameterAsFloat(const std::string& key) const
{
    const auto found = parameters.find(key);
    if (found == parameters.end())
        return 0;
    std::istringstream in(found->second);
    float value = 0;
    if (!(in >> value))
        return 0;
    return value;
}

int32_t QSTableOp::getMaxNumberInt()
{
    if (!parameters.count("memsizelimit"))
        return maxNumberInt;
    const float percent = getParameterAsFloat("memsizelimit");
    if (static_cast<double>(percent) > 0 && static_cast<double>(percent) < 95) {
        const float onePercent = static_cast<float>(static_cast<int32_t>(kBaseBudget / 100.0));
        maxNumberInt = static_cast<int32_t>(onePercent * percent);
        std::cerr << "Warning: lowered size memory from " << kBaseBudget << " to " << maxNumberInt
                  << std::endl;
    }
    return maxNumberInt;
}

bool QSTableOp::addInput(QSTable* table)
{
    if (!table)
        return false;
    tables.push_back(table);
    return true;
}

int QSTableOp::writeHistory(const char* historyFile, const char* operation, ParameterMap map,
                            std::vector<std::string> outputs)
{
    // The writer records the run while it is constructed.
    const HistoryXmlWriter writer(historyFile, operation, std::move(map), std::move(outputs));
    return 1;
}
