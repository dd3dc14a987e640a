/*
 * Fills the list from Themes in order when the form loads, so that a clicked row's index also
 * picks the theme whose three pictures go into the frames.
 */
#include "form1.h"

#include <formruntime/application.h>
#include <formruntime/picture.h>

using namespace fr;

Form1::Form1()
{
    onLoad = [this] { fillList(); };
    List1.onClick = [this] { showTheme(); };
    Command1.onClick = [] { End(); };
}

void Form1::fillList()
{
    for (const Theme& theme : Themes)
        List1.AddItem(theme.name);
}

void Form1::showTheme()
{
    Image1.setVisible(true);
    Image2.setVisible(true);
    Image3.setVisible(true);
    Label3.setCaption(List1.text());
    const int row = List1.listIndex();
    // With no row chosen listIndex is -1: the caption is already empty by then, and the frames
    // keep their pictures.
    if (row >= 0 && row < int(Themes.size())) {
        const auto& pictures = Themes[row].pictures;
        // Each frame shows its picture before the next file is read.
        Image1.setPicture(LoadPicture(pictures[0]));
        Image2.setPicture(LoadPicture(pictures[1]));
        Image3.setPicture(LoadPicture(pictures[2]));
    }
}
