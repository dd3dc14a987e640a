#pragma once
#include <map>
#include <stdexcept>
#include <string>

namespace fr {

// The elements of a control array by index, such as Image2(0) to Image2(3).
template <class T>
class ControlArray {
public:
    ControlArray(std::string name, std::map<int, T*> elements) : m_name(std::move(name)), m_elements(std::move(elements)) {}

    // Asking for an element that does not exist is a programming error, reported by name.
    T& operator()(int index) const
    {
        const auto it = m_elements.find(index);
        if (it == m_elements.end())
            throw std::out_of_range("control array " + m_name + " has no element " + std::to_string(index));
        return *it->second;
    }
    bool contains(int index) const { return m_elements.count(index) != 0; }
    int count() const { return static_cast<int>(m_elements.size()); }

private:
    std::string m_name;
    std::map<int, T*> m_elements;
};

} // namespace fr
