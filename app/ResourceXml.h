// The skin and layout description "Resource.xml" in the program folder.
#pragma once

class TiXmlElement;

// The first child element of the root "Resource" (any case) with exactly this
// name; null when the file is missing or broken (the next call tries again).
const TiXmlElement* GetResourceXmlNode(const char* elementName);

// Forgets the loaded document, so that the next look-up reads the file again
// (after the program folder moved, in tests).
void ReloadResourceXml();
