/*
 * Scans XML property-list bytes once, from front to back, and refuses them when a container would
 * nest deeper than the limit or a tag is malformed. It builds no tree and does not recurse; a
 * cursor and a few counters are its whole state, so its own stack use does not grow with the
 * input. The main loop hands each markup item to a method that moves the cursor past it, and the
 * find helpers leave the cursor on the match or near the end, which their callers must test before
 * reading on.
 */
#include "xmlpropertylistcheck.h"

#include <cstring>
#include <string>

namespace Pelmora::platform {

namespace {

// The element names libplist knows besides <plist>.
bool isContainerTag (const std::string& tag)
{
    return tag == "dict" || tag == "array";
}

bool isScalarTag (const std::string& tag)
{
    return tag == "key" || tag == "string" || tag == "integer" || tag == "real" || tag == "true" || tag == "false" ||
           tag == "data" || tag == "date";
}

// Each helper does what the libplist 2.2 function of the same purpose does
// (find_char, find_str, find_next, parse_skip_ws, get_text_parts), with the
// same bounds, so that both read the same tokens.
class XmlScan
{
public:
    XmlScan (const char* text, size_t length, uint32_t depthLimit)
    : pos (text), end (text + length), maxDepth (depthLimit)
    {
    }

    bool run ()
    {
        while (pos < end)
        {
            skipWhitespace ();
            if (pos >= end)
                break;
            // Between tags only white space may stand; other text is refused. The increment also
            // steps over '<', so the methods below start on the character after it.
            if (*pos != '<' || ++pos >= end)
                return false;
            if (*pos == '?')
            {
                if (!skipProcessingInstruction ())
                    return false;
            }
            else if (*pos == '!')
            {
                if (!skipCommentOrDoctype ())
                    return false;
            }
            else
            {
                bool finished = false;
                if (!readElement (finished))
                    return false;
                if (finished)
                    return true; // libplist stops here and ignores the rest
            }
        }
        return true;
    }

private:
    void skipWhitespace ()
    {
        while (pos < end && (*pos == ' ' || *pos == '\t' || *pos == '\r' || *pos == '\n'))
            ++pos;
    }

    bool at (const char* literal, size_t length) const
    {
        // The length test comes first, so memcmp stays inside the text, which need not end in a
        // NUL.
        return static_cast<size_t> (end - pos) >= length && std::memcmp (pos, literal, length) == 0;
    }

    // Moves past a quoted part: from an opening '"' to the closing one.
    // False when there is no closing quote.
    bool skipQuoted ()
    {
        ++pos;
        findChar ('"', false);
        // The cursor is left on the closing quote, not after it; the caller's own ++pos steps over
        // it.
        return pos < end;
    }

    void findChar (char c, bool skipQuotes)
    {
        while (pos < end && *pos != c)
        {
            if (skipQuotes && c != '"' && *pos == '"' && !skipQuoted ())
                return;
            ++pos;
        }
    }

    void findString (const char* literal, size_t length, bool skipQuotes)
    {
        // The comparison is strict, so a match made of the very last bytes is not tested in the
        // loop. With just "-->" left, 3 > 3 is false and the cursor stays on it, and the caller's
        // at () then finds the match.
        while (static_cast<size_t> (end - pos) > length)
        {
            if (std::memcmp (pos, literal, length) == 0)
                break;
            if (skipQuotes && *pos == '"' && !skipQuoted ())
                return;
            ++pos;
        }
    }

    void findNext (const char* characters, bool skipQuotes)
    {
        while (pos < end)
        {
            if (skipQuotes && *pos == '"' && !skipQuoted ())
                return;
            // strchr also finds the NUL that ends `characters`, so without the second test a NUL
            // byte in the text would count as a match.
            if (std::strchr (characters, *pos) && *pos != '\0')
                return;
            ++pos;
        }
    }

    // After "<?".
    bool skipProcessingInstruction ()
    {
        findString ("?>", 2, true);
        if (static_cast<size_t> (end - pos) < 2 || !at ("?>", 2))
            return false;
        pos += 2;
        return true;
    }

    // After "<!".
    bool skipCommentOrDoctype ()
    {
        if (end - pos > 3 && at ("!--", 3))
        {
            // The opening dashes are consumed before the search, so they cannot serve as the
            // closing ones: "<!-->" does not end a comment.
            pos += 3;
            findString ("-->", 3, false);
            if (!at ("-->", 3))
                return false;
            pos += 3;
            return true;
        }
        if (end - pos > 8 && at ("!DOCTYPE", 8))
        {
            pos += 8;
            bool embeddedDefinitions = false;
            while (pos < end)
            {
                // Quoted parts are skipped, so a '>' or '[' inside a quoted identifier does not
                // end the DOCTYPE. Otherwise the cursor stops on white space, which is skipped
                // below, so each round moves on.
                findNext (" \t\r\n[>", true);
                if (pos >= end)
                    return false;
                if (*pos == '[')
                {
                    embeddedDefinitions = true;
                    break;
                }
                if (*pos == '>')
                {
                    ++pos;
                    break;
                }
                skipWhitespace ();
            }
            if (embeddedDefinitions)
            {
                // The embedded definitions are passed over unread up to "]>".
                findString ("]>", 2, true);
                if (!at ("]>", 2))
                    return false;
                pos += 2;
            }
            return true;
        }
        return false;
    }

    // After "<": one start or end tag, and a scalar's text up to its end tag.
    // `finished` is set where libplist ends its parse without an error.
    bool readElement (bool& finished)
    {
        const char* nameStart = pos;
        // A slash counts as part of the name: "</dict>" gives "/dict" and "<dict/>" gives "dict/".
        findNext (" \r\n\t<>", false);
        if (pos >= end)
            return false;
        const size_t nameLength = static_cast<size_t> (pos - nameStart);
        // libplist copies the name with strncpy, which stops at a NUL.
        std::string tag (nameStart, strnlen (nameStart, nameLength));
        if (*pos != '>')
            findNext ("<>", true);
        if (pos >= end || *pos != '>')
            return false;
        bool empty = false;
        // Reading one back is in bounds even for "<>", since the '<' before the name is part of
        // the text.
        if (pos[-1] == '/')
        {
            const auto slash = static_cast<size_t> (pos - nameStart - 1);
            // In "<dict/>" the slash is at 4 and the name is 5 long, so it is cut to "dict". In
            // "<dict />" the slash is at 5, beyond the 4 characters of the name, and nothing is
            // cut.
            if (slash < tag.size ())
                tag.resize (slash);
            empty = true;
        }
        ++pos;

        if (tag == "plist")
        {
            if (openPaths == 0 && rootSeen)
            {
                finished = true;
                return true;
            }
            if (empty)
                return false;
            ++openPaths;
            return true;
        }
        if (tag == "/plist")
        {
            if (openPaths == 0)
                return false;
            --openPaths;
            return true;
        }
        if (tag == "/dict" || tag == "/array")
        {
            // Also keeps the unsigned counters from wrapping around below zero at the decrements
            // that follow.
            if (openPaths == 0 || parentDepth == 0)
                return false;
            --openPaths;
            --parentDepth;
            finished = parentDepth == 0; // the top-level container closed
            return true;
        }
        if (isContainerTag (tag))
        {
            // Tested before the counters change, and for empty containers too, since they sit at
            // that depth as well. With a limit of 2, a container inside two open ones gives 2 + 1
            // > 2 and is refused.
            if (parentDepth + 1 > maxDepth)
                return false;
            if (!rootSeen)
            {
                // libplist makes the top-level container the parent even
                // when it is empty.
                rootSeen = true;
                parentDepth = 1;
                openPaths += empty ? 0 : 1;
                return true;
            }
            // An empty container has no end tag to undo the increments, so it must not change the
            // counters.
            if (!empty)
            {
                ++parentDepth;
                ++openPaths;
            }
            return true;
        }
        if (isScalarTag (tag))
        {
            // A scalar written as an empty element has neither text nor end tag, so searching for
            // one would run into the elements after it.
            if (!empty && !skipText (tag, nameLength))
                return false;
            // Must come before rootSeen is set, or a top-level scalar could not be told from one
            // inside a container.
            if (!rootSeen)
                finished = true; // a scalar at the top level is the whole list
            rootSeen = true;
            return true;
        }
        return false;
    }

    // A scalar's text: characters, comments and CDATA sections up to the
    // end tag.
    bool skipText (const std::string& tag, size_t nameLength)
    {
        for (;;)
        {
            // Ordinary characters, entities included, are passed over without being decoded.
            findChar ('<', false);
            if (pos >= end || ++pos >= end)
                return false;
            if (*pos == '/')
                break;
            // After '<' only an end tag, a comment or CDATA may follow; an element inside a scalar
            // is refused.
            if (*pos != '!')
                return false;
            ++pos;
            if (end - pos <= 1)
                return false;
            if (pos[0] == '-' && pos[1] == '-')
            {
                pos += 2;
                findString ("-->", 3, false);
                if (!at ("-->", 3))
                    return false;
                pos += 3;
            }
            else if (pos[0] == '[')
            {
                ++pos;
                if (end - pos <= 8 || !at ("CDATA[", 6))
                    return false;
                pos += 6;
                // Only "]]>" ends the section, so a "</string>" written inside it does not end the
                // scalar.
                findString ("]]>", 3, false);
                if (!at ("]]>", 3))
                    return false;
                pos += 3;
            }
            else
                return false;
        }
        ++pos;
        // There must be room for the name and at least one character more. The sizes differ when
        // the start tag's name was cut at a NUL; testing that first also keeps memcmp within
        // `tag`.
        if (static_cast<size_t> (end - pos) <= nameLength || tag.size () != nameLength ||
            std::memcmp (pos, tag.data (), nameLength) != 0)
            return false;
        pos += nameLength;
        // White space may stand before the bracket, as in "</string >".
        skipWhitespace ();
        if (pos >= end || *pos != '>')
            return false;
        ++pos;
        return true;
    }

    // The next character to read, moved by nearly every method; it does not go beyond `end`.
    const char* pos;
    const char* const end;
    const uint32_t maxDepth;

    // Set by the first container or scalar, and not reset; it decides whether a later element is
    // the root or nested.
    bool rootSeen {false};
    uint32_t parentDepth {0}; // depth of the container new values go into
    size_t openPaths {0};     // open <plist>, <dict> and <array> tags
};

} // namespace

bool checkXmlPropertyListDepth (const char* text, size_t length, uint32_t maxDepth)
{
    // A new scanner for each call, because its cursor and counters are good for one pass only.
    return XmlScan (text, length, maxDepth).run ();
}

} // namespace Pelmora::platform
