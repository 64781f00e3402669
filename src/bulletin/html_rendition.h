// The web renditions of a Ctrl-A coded text: what a colour ANSI terminal
// shows for its ANSI rendition, as HTML.
//
// The text goes through the same console translation as the .ANS file, and
// those bytes through the terminal's screen (screen_model.h); the screen's
// lines become one <pre> block. Each run of adjacent characters of one
// attribute is one <span>, whose classes name its colours: f0 to f15 the
// foreground in the VGA palette (f8 to f15 with high intensity), b1 to b7
// the background, k blinking; the normal attribute (7) needs no element.
// Characters are CP437 in UTF-8, with <, > and & escaped.
#ifndef VOSTREL_BULLETIN_HTML_RENDITION_H_
#define VOSTREL_BULLETIN_HTML_RENDITION_H_

#include <string>
#include <string_view>

enum class HtmlForm {
  page,      // a whole HTML5 document
  fragment,  // the <pre> block after its <style>, for pasting into a page
};

enum class HtmlColours {
  colour,  // as a colour ANSI terminal shows it
  mono,    // as a monochrome ANSI terminal shows it (the console's reduction)
};

// The class of the <pre> block; every style rule is scoped to it, so that a
// fragment changes nothing else on the page it is pasted into.
constexpr const char* HTML_BLOCK_CLASS = "vostrel-bulletin";

std::string html_rendition(std::string_view coded_text, HtmlForm form,
                           HtmlColours colours = HtmlColours::colour);

#endif  // VOSTREL_BULLETIN_HTML_RENDITION_H_
