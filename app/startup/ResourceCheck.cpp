/*
 * Judges the skin description by whether one element is found.
 */
#include "app/startup/ResourceCheck.h"

#include "app/ResourceXml.h"

bool IsResourceDescriptionUsable() { return GetResourceXmlNode("ShowAd") != nullptr; }
