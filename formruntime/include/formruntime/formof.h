#pragma once
// A program's form: its layout table is known when the program is compiled, and so its controls
// are reached by names the compiler checks against that table. A name that no row has, or a
// control declared as another kind than its row gives, does not compile:
//
//     class Form1 : public fr::FormOf<Form1Layout> {
//         fr::Label& Label3 = control<"Label3">();
//         fr::ControlArray<fr::Image> Image2 = controlArray<"Image2">(); // Image2(0), Image2(1) ...
//
// Each is looked up once, as the form is built; nothing lists the names a second time.

#include <optional>
#include <span>
#include <string_view>
#include <type_traits>

#include "formruntime/controlname.h"
#include "formruntime/form.h"

namespace fr {

// The class a program reaches a control of that kind by; a frame has none of its own.
template <Kind K>
constexpr auto controlClassOf()
{
    if constexpr (K == CommandButton::kKind)
        return std::type_identity<CommandButton>();
    else if constexpr (K == Label::kKind)
        return std::type_identity<Label>();
    else if constexpr (K == TextBox::kKind)
        return std::type_identity<TextBox>();
    else if constexpr (K == Image::kKind)
        return std::type_identity<Image>();
    else if constexpr (K == ListBox::kKind)
        return std::type_identity<ListBox>();
    else if constexpr (K == PictureBox::kKind)
        return std::type_identity<PictureBox>();
    else if constexpr (K == OptionButton::kKind)
        return std::type_identity<OptionButton>();
    else
        return std::type_identity<Control>();
}
template <Kind K>
using ControlClass = typename decltype(controlClassOf<K>())::type;

// Look-ups in a table known when the program is compiled. The form's row names no control.
consteval std::optional<Kind> kindNamed(std::span<const Row> table, std::string_view name)
{
    for (const Row& row : table) {
        if (row.kind != Kind::Form && row.name && row.name == name)
            return row.kind;
    }
    return std::nullopt;
}
// Whether a row's name is that of an element of the array, "Image2(3)" of "Image2"; the form
// reads the index when it is built.
consteval bool namesElementOf(std::string_view name, std::string_view array)
{
    return name.size() > array.size() + 1 && name.starts_with(array) && name[array.size()] == '(' && name.ends_with(')');
}
consteval int elementCount(std::span<const Row> table, std::string_view array)
{
    int count = 0;
    for (const Row& row : table) {
        if (row.name && namesElementOf(row.name, array))
            ++count;
    }
    return count;
}
// The kind of the array's elements; none where it has none, or elements of two kinds.
consteval std::optional<Kind> elementKind(std::span<const Row> table, std::string_view array)
{
    std::optional<Kind> kind;
    for (const Row& row : table) {
        if (!row.name || !namesElementOf(row.name, array))
            continue;
        if (kind && *kind != row.kind)
            return std::nullopt;
        kind = row.kind;
    }
    return kind;
}

// Table is a constexpr array of Rows, such as a program's Form1Layout.
template <const auto& Table>
class FormOf : public Form {
public:
    FormOf() : Form(Table) {}

    // The control of that name, as the class of the kind its row gives.
    template <ControlName Name>
    decltype(auto) control() const
    {
        constexpr std::optional<Kind> kind = kindNamed(Table, Name.text);
        if constexpr (kind.has_value()) {
            return static_cast<ControlClass<*kind>&>(find(Name.text, kind));
        } else {
            constexpr int elements = elementCount(Table, Name.text);
            static_assert(elements == 0, "this names a control array, which controlArray<>() takes, not one control");
            static_assert(elements != 0, "the layout table has no control of this name");
            return NotInTable();
        }
    }
    using Form::control; // by a name known only at run time, of any kind

    // The control array of that name, its elements Name(0), Name(1) ... of one kind.
    template <ControlName Name>
    auto controlArray() const
    {
        constexpr std::optional<Kind> kind = elementKind(Table, Name.text);
        if constexpr (kind.has_value()) {
            return findArray<ControlClass<*kind>>(Name.text, kind);
        } else {
            constexpr int elements = elementCount(Table, Name.text);
            static_assert(elements != 0, "the layout table has no control array of this name");
            static_assert(elements == 0, "the elements of this control array are of different kinds");
            return NotInTable();
        }
    }

private:
    // What a look-up that failed gives, so that its message above is all the compiler says:
    // it binds to any declaration, and the build has failed by then.
    struct NotInTable {
        template <class T>
        operator T&() const; // never defined, never called
    };
};

} // namespace fr
