// placeholder, replaced by the real layer
