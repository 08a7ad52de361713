// The functions built into the script language.
#pragma once

class CParser;

// Binds the 40 built-ins on parser, in their fixed order, after the plug-in classes (a plug-in
// class of the same name keeps its binding).
void registerBuiltins(CParser& parser);
